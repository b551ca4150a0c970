#pragma once
// Reading record members from parsed JSON with the reader's error texts ("missing field `x`",
// "duplicate field `x`", "invalid type: ..., expected ...").
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::database::json_fields {

template <class T>
using FieldResult = std::expected<T, std::string>;

std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The first of names that the object held more than once, as a duplicate-field error.
FieldResult<void> check_duplicates(const std::vector<std::string>& repeated,
                                   std::initializer_list<std::string_view> names);

FieldResult<std::string> as_string(const nlohmann::json& value);
FieldResult<bool> as_bool(const nlohmann::json& value);
FieldResult<std::int64_t> as_i64(const nlohmann::json& value);
FieldResult<std::uint32_t> as_u32(const nlohmann::json& value);
FieldResult<std::uint64_t> as_u64(const nlohmann::json& value);
FieldResult<double> as_f64(const nlohmann::json& value);
FieldResult<std::vector<std::string>> as_string_list(const nlohmann::json& value);

// Reads a required member into target with the given converter.
template <class T, class Convert>
FieldResult<void> required_member(const nlohmann::json& object, std::string_view name, T& target, Convert convert) {
  const auto it = object.find(std::string(name));
  if (it == object.end()) return std::unexpected(missing_field(name));
  auto value = convert(*it);
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

// Like required_member; a missing member leaves target as it is.
template <class T, class Convert>
FieldResult<void> optional_member(const nlohmann::json& object, std::string_view name, T& target, Convert convert) {
  if (object.find(std::string(name)) == object.end()) return {};
  return required_member(object, name, target, convert);
}

// A stored list column: a JSON array of strings with nothing but white space after it; none for
// any other text.
std::optional<std::vector<std::string>> parse_string_list(std::string_view text);
// Like parse_string_list, but any other text reads as the empty list.
std::vector<std::string> lenient_string_list(std::string_view text);

}  // namespace ferrowhistle::database::json_fields
