/*
 * Walks a declared type and a JSON value side by side and reports the first place where they part.
 * shape_mismatch starts the recursion with an empty path; lists, tuples and records lengthen it on
 * the way down, so the sentence that comes back names the spot. An empty string means a fit at
 * each level, and a caller passes the first non-empty one up unchanged.
 */
#include "core/page_shape.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace ferrowhistle::pages {
namespace {

std::string at(std::string_view path, std::string_view what, const nlohmann::json& value) {
  return fmt::format("{}: expected {}, found {}", path.empty() ? "answer" : path, what, value.dump());
}

std::string check(const Type& type, const nlohmann::json& value, const std::string& path) {
  switch (type.kind) {
    case TypeKind::Json:
      return {};
    case TypeKind::Null:
      return value.is_null() ? std::string() : at(path, "null", value);
    case TypeKind::Flag:
      return value.is_boolean() ? std::string() : at(path, "true or false", value);
    case TypeKind::Integer:
      // Goes by how the number is stored: 3 passes, 3.0 is held as a float and fails, though both
      // pass as Number.
      return value.is_number_integer() ? std::string() : at(path, "a whole number", value);
    case TypeKind::Number:
      return value.is_number() ? std::string() : at(path, "a number", value);
    case TypeKind::Text:
      return value.is_string() ? std::string() : at(path, "a text", value);
    case TypeKind::Nullable:
      return value.is_null() ? std::string() : check(*type.element, value, path);
    case TypeKind::List: {
      if (!value.is_array()) return at(path, "a list", value);
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Under the path "targets" the first element is checked as "targets[0]"; in a list at the
        // top it is just "[0]".
        if (auto problem = check(*type.element, value[i], fmt::format("{}[{}]", path, i)); !problem.empty()) {
          return problem;
        }
      }
      return {};
    }
    case TypeKind::Record: {
      if (!value.is_object()) return at(path, "a record", value);
      const std::span<const Field> fields(type.fields, type.field_count);
      for (const Field& field : fields) {
        const std::string member = path.empty() ? std::string(field.key) : fmt::format("{}.{}", path, field.key);
        const auto it = value.find(field.key);
        if (it == value.end()) {
          // Optional covers only an absent key: one present with null must still fit the field's
          // type, so it needs a Nullable.
          if (!field.optional) return fmt::format("{}: missing", member);
          continue;
        }
        if (auto problem = check(field.type, *it, member); !problem.empty()) return problem;
      }
      // The other direction: a key the declaration lacks is a mismatch too, so a field added only
      // to the JSON is noticed.
      for (const auto& [key, member] : value.items()) {
        const bool declared = std::ranges::any_of(fields, [&](const Field& field) { return field.key == key; });
        if (!declared) return fmt::format("{}: undeclared key {}", path.empty() ? "answer" : path, key);
      }
      return {};
    }
    case TypeKind::OneOf: {
      const std::span<const std::string_view> words(type.words, type.count);
      // The string test comes first because get<std::string> throws on any other kind of value.
      if (value.is_string() && std::ranges::find(words, value.get<std::string>()) != words.end()) return {};
      return at(path, "one of the declared words", value);
    }
    case TypeKind::AnyOf: {
      const std::span<const Type> alternatives(type.alternatives, type.count);
      // One fitting alternative is enough. The alternatives' own problems are dropped, so the
      // message names the declared type and not the field that failed.
      const bool fits = std::ranges::any_of(
          alternatives, [&](const Type& alternative) { return check(alternative, value, path).empty(); });
      return fits ? std::string() : at(path, fmt::format("a {}", type.name), value);
    }
    case TypeKind::Tuple: {
      // The length is settled before the loop, which then indexes both sides by type.count without
      // leaving the array.
      if (!value.is_array() || value.size() != type.count) {
        return at(path, fmt::format("a list of {} elements", type.count), value);
      }
      for (std::size_t i = 0; i < type.count; ++i) {
        if (auto problem = check(type.alternatives[i], value[i], fmt::format("{}[{}]", path, i)); !problem.empty()) {
          return problem;
        }
      }
      return {};
    }
  }
  return {};
}

}  // namespace

std::string shape_mismatch(const Type& type, const nlohmann::json& value) { return check(type, value, ""); }

}  // namespace ferrowhistle::pages
