/*
 * Turns a JSON array into typed shortcut inputs, stopping at the first element that does not fit.
 * The two public readers differ only in the element reader they hand to read_list, which checks
 * the array and each element's kind before calling it. No partial list is returned.
 */
#include "services/expander/snippet_inputs.h"

#include "services/database/json_fields.h"

namespace ferrowhistle::expander {
namespace {

using database::json_fields::as_bool;
using database::json_fields::as_string;
using database::json_fields::FieldResult;
using database::json_fields::invalid_type;
using database::json_fields::optional_member;
using database::json_fields::required_member;

FieldResult<BatchSnippetInput> read_batch(const nlohmann::json& value) {
  BatchSnippetInput input;
  // The initializer list runs all five reads in the order written before the loop looks at them,
  // so with several bad members the first one listed here is reported.
  for (auto read : {required_member(value, "trigger", input.trigger, as_string),
                    required_member(value, "expansion", input.expansion, as_string),
                    required_member(value, "category", input.category, as_string),
                    optional_member(value, "case_sensitive", input.case_sensitive, as_bool),
                    optional_member(value, "spoken_name", input.spoken_name, as_string)}) {
    if (!read) return std::unexpected(read.error());
  }
  return input;
}

FieldResult<ImportSnippetInput> read_import(const nlohmann::json& value) {
  ImportSnippetInput input;
  for (auto read : {required_member(value, "trigger", input.trigger, as_string),
                    required_member(value, "expansion", input.expansion, as_string),
                    optional_member(value, "category", input.category, as_string),
                    optional_member(value, "case_sensitive", input.case_sensitive, as_bool),
                    optional_member(value, "spoken_name", input.spoken_name, as_string),
                    optional_member(value, "enabled", input.enabled, as_bool)}) {
    if (!read) return std::unexpected(read.error());
  }
  return input;
}

// The element type is taken from the reader's own result, so a new kind of input needs only its
// struct and a reader that returns a FieldResult of it.
template <class Read>
auto read_list(const nlohmann::json& list, Read read)
    -> FieldResult<std::vector<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type>> {
  using Input = typename std::invoke_result_t<Read, const nlohmann::json&>::value_type;
  // An empty array is valid and gives an empty vector; null or a single object is refused.
  if (!list.is_array()) return std::unexpected(invalid_type(list, "a sequence"));
  std::vector<Input> inputs;
  inputs.reserve(list.size());
  for (const nlohmann::json& element : list) {
    // Checked here so that the readers can look up members by name without testing the kind of
    // value themselves.
    if (!element.is_object()) return std::unexpected(invalid_type(element, "a map"));
    auto input = read(element);
    if (!input) return std::unexpected(input.error());
    inputs.push_back(std::move(*input));
  }
  return inputs;
}

}  // namespace

std::expected<std::vector<BatchSnippetInput>, std::string> read_batch_snippet_inputs(const nlohmann::json& list) {
  return read_list(list, read_batch);
}

std::expected<std::vector<ImportSnippetInput>, std::string> read_import_snippet_inputs(const nlohmann::json& list) {
  return read_list(list, read_import);
}

}  // namespace ferrowhistle::expander
