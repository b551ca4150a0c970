/*
 * Turns the JSON a page sends into an ImportChoice. An array is first rewritten as an object, so
 * both forms pass through the same field readers and give the same errors. Each reader writes its
 * own target and reports success or an error, and the first error in field order is the one
 * returned.
 */
#include "services/vocab_import/import_choice.h"

#include <fmt/format.h>

#include <array>

#include "services/database/json_fields.h"

namespace ferrowhistle::vocab_import {
namespace {

namespace fields = database::json_fields;

// Position is meaning in the array form: element 0 is the token, element 3 is use_in_prompt.
// Reordering these names would silently reassign the values that pages send.
constexpr std::array<std::string_view, 7> kFieldOrder = {"token",           "category", "set", "use_in_prompt",
                                                         "restore_deleted", "excluded", "only"};

// One bad element fails the whole list, and repeated ids are kept as they come.
fields::FieldResult<std::vector<std::uint64_t>> as_id_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(fields::invalid_type(value, "a sequence"));
  std::vector<std::uint64_t> ids;
  ids.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto id = fields::as_u64(element);
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

// Null and absence both read as none.
template <class T, class Convert>
fields::FieldResult<void> nullable_member(const nlohmann::json& object, std::string_view name, std::optional<T>& target,
                                          Convert convert) {
  const auto it = object.find(std::string(name));
  // The target stays untouched here, so the caller's empty optional survives.
  if (it == object.end() || it->is_null()) return {};
  auto value = convert(*it);
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

}  // namespace

std::expected<ImportChoice, std::string> read_import_choice(const nlohmann::json& value) {
  nlohmann::json object = value;
  if (value.is_array()) {
    if (value.size() > kFieldOrder.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected at most {} elements", value.size(), kFieldOrder.size()));
    }
    object = nlohmann::json::object();
    // A shorter array simply leaves the later names out. ["import-3", "legal", null, true] yields
    // four members, and the last three are then absent.
    for (std::size_t i = 0; i < value.size(); ++i) object[std::string(kFieldOrder[i])] = value[i];
  } else if (!value.is_object()) {
    return std::unexpected(fields::invalid_type(value, "struct ImportChoice"));
  }

  ImportChoice choice;
  std::optional<std::vector<std::uint64_t>> excluded;
  // The braces run all seven reads before the loop looks at any result, so choice may be partly
  // filled when an error is returned; it is dropped in that case.
  for (auto read : {
           fields::required_member(object, "token", choice.token, fields::as_string),
           fields::required_member(object, "category", choice.category, fields::as_string),
           nullable_member(object, "set", choice.set, fields::as_string),
           fields::required_member(object, "use_in_prompt", choice.use_in_prompt, fields::as_bool),
           fields::optional_member(object, "restore_deleted", choice.restore_deleted, fields::as_bool),
           nullable_member(object, "excluded", excluded, as_id_list),
           nullable_member(object, "only", choice.only, as_id_list),
       }) {
    if (!read) return std::unexpected(read.error());
  }
  // A missing list of excluded rows becomes an empty one, while only keeps its optional, because
  // there an empty list (no row ticked) differs from no list at all.
  choice.excluded = excluded.value_or(std::vector<std::uint64_t>{});
  return choice;
}

}  // namespace ferrowhistle::vocab_import
