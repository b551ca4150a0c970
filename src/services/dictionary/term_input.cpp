/*
 * Tidies and checks the fields of a term before storage, and reads one imported term from JSON.
 * clean_alternatives has to run before refuse_term_fields, which counts the alternatives exactly
 * as given. Reading an import checks only its shape and types, and neither trims nor measures the
 * texts.
 */
#include "services/dictionary/term_input.h"

#include <fmt/format.h>

#include "services/database/json_fields.h"
#include "util/text_limits.h"
#include "util/trim.h"

namespace ferrowhistle::dictionary {

bool is_blank_term(std::string_view term) { return text::trim_white_space(term).empty(); }

std::optional<std::string> refuse_term_fields(std::string_view term, const std::vector<std::string>& alternatives,
                                              std::string_view category) {
  // White space at the ends is matched as nothing, so only what lies between is judged.
  const std::string_view trimmed = text::trim_white_space(term);
  if (trimmed.empty()) return std::string(kBlankTermMessage);
  if (auto refused = text::refuse_stored_text(trimmed, {"A term", kMaxTermChars})) return refused;
  // Exactly 100 alternatives pass and 101 are refused, before their texts are looked at.
  if (alternatives.size() > kMaxAlternatives) {
    return fmt::format("A term can have up to {} alternatives.", kMaxAlternatives);
  }
  for (const std::string& alternative : alternatives) {
    if (auto refused = text::refuse_stored_text(alternative, {"Alternatives", kMaxTermChars})) return refused;
  }
  return text::refuse_stored_text(category, {"A category", kMaxCategoryChars});
}

std::vector<std::string> clean_alternatives(const std::vector<std::string>& alternatives) {
  std::vector<std::string> cleaned;
  cleaned.reserve(alternatives.size());
  for (const std::string& alternative : alternatives) {
    // Only a view into the caller's string; emplace_back makes the copy. " a ", "  ", "b" becomes
    // "a", "b", and duplicates stay.
    const std::string_view trimmed = text::trim_white_space(alternative);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

std::expected<ImportTermInput, std::string> read_import_term_input(const nlohmann::json& value,
                                                                   const std::vector<std::string>& repeated) {
  using namespace database::json_fields;
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct ImportTermInput"));
  // A parsed object holds each name once, so repeats cannot be seen in value and have to be passed
  // in.
  if (auto unique = check_duplicates(repeated, {"term", "alternatives", "category", "use_in_prompt", "vocab_set"});
      !unique) {
    return std::unexpected(unique.error());
  }
  ImportTermInput input;
  // All members are read before errors are looked at, and the first failure in this order is
  // answered: a bad term hides a bad category.
  FieldResult<void> steps[] = {
      required_member(value, "term", input.term, as_string),
      optional_member(value, "alternatives", input.alternatives, as_string_list),
      optional_member(value, "category", input.category, as_string),
      optional_member(value, "use_in_prompt", input.use_in_prompt, as_bool),
      optional_member(value, "vocab_set", input.vocab_set, as_string),
  };
  for (auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  return input;
}

}  // namespace ferrowhistle::dictionary
