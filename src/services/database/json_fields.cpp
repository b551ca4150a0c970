/*
 * Converts parsed JSON values to C++ types, giving either the value or an error text. Each
 * converter checks the JSON kind before it calls get(), so a mismatch becomes an error rather than
 * an exception or a silent conversion. A wrong kind reads "invalid type", an integer outside the
 * target's range "invalid value"; both share one description of the offending value. The
 * converters also serve as the convert argument of required_member and optional_member.
 */
#include "services/database/json_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "util/json_text.h"

namespace ferrowhistle::database::json_fields {
namespace {

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Kept apart from signed integers because a value above the int64 maximum would come out
    // negative if read as one.
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_float:
      return fmt::format("floating point `{}`", json_text::format_float(value.get<double>()));
    case Type::string:
      // Dumped as JSON, so the string appears in quotes with its special characters escaped.
      return "string " + json_text::dump(nlohmann::ordered_json(value));
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    // Reached by binary values and by the discarded value of a failed parse, which
    // parse_string_list passes through here.
    default:
      return "value";
  }
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

}  // namespace

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

FieldResult<void> check_duplicates(const std::vector<std::string>& repeated,
                                   std::initializer_list<std::string_view> names) {
  // The order of repeated decides: with repeated {b, a} and names {a, b} the error names b.
  // Repeated members not in names are passed over.
  for (const std::string& name : repeated) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return std::unexpected(duplicate_field(name));
  }
  return {};
}

FieldResult<std::string> as_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

FieldResult<bool> as_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

FieldResult<std::int64_t> as_i64(const nlohmann::json& value) {
  // Checked first because is_number_integer() is also true for unsigned values, and reading
  // 9223372036854775808 as int64 would wrap to a negative number.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_value(value, "i64"));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "i64"));
  return value.get<std::int64_t>();
}

// Integers as parsed are unsigned when not negative; built in code they may be signed.
static std::optional<std::uint64_t> non_negative(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

FieldResult<std::uint64_t> as_u64(const nlohmann::json& value) {
  if (auto number = non_negative(value)) return *number;
  // Only negative integers get here: -1 gives "invalid value: integer `-1`, expected u64", while
  // 1.5 falls through to "invalid type".
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, "u64"));
  return std::unexpected(invalid_type(value, "u64"));
}

FieldResult<std::uint32_t> as_u32(const nlohmann::json& value) {
  if (auto number = non_negative(value)) {
    // 4294967295 passes and 4294967296 fails here; negative integers fail further down.
    if (*number > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid_value(value, "u32"));
    return static_cast<std::uint32_t>(*number);
  }
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, "u32"));
  return std::unexpected(invalid_type(value, "u32"));
}

FieldResult<double> as_f64(const nlohmann::json& value) {
  // Integers are accepted as well; beyond 2^53 they may be rounded.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

FieldResult<std::vector<std::string>> as_string_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    auto text = as_string(element);
    // One element that is not a string fails the whole list, and the error describes that element,
    // not its position.
    if (!text) return std::unexpected(text.error());
    list.push_back(std::move(*text));
  }
  return list;
}

std::optional<std::vector<std::string>> parse_string_list(std::string_view text) {
  // The false turns exceptions off: malformed text gives a discarded value, which is not an array
  // and so ends in none like any other wrong kind.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  auto list = as_string_list(value);
  if (!list) return std::nullopt;
  return std::move(*list);
}

std::vector<std::string> lenient_string_list(std::string_view text) {
  // "[]" and unreadable text give the same result here; a caller that must tell them apart uses
  // parse_string_list.
  return parse_string_list(text).value_or(std::vector<std::string>{});
}

}  // namespace ferrowhistle::database::json_fields
