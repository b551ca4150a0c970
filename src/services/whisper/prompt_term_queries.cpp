/*
 * Builds two comma-separated prompt texts from dictionary rows: one from the user's own terms, the
 * other from the remaining rows marked for the prompt. Rows are told apart by id, so a row the
 * user changed doesn't enter the second text. The first query that fails ends the work with its
 * error, and no partial result is returned.
 */
#include "services/whisper/prompt_term_queries.h"

#include <fmt/format.h>

#include <string_view>
#include <unordered_set>

#include "services/database/list_queries.h"
#include "services/whisper/prompt_terms.h"

namespace ferrowhistle::whisper {
namespace {

using database::DictionaryTerm;
using database::Result;

// Rows the user added or changed: changed rows, and rows whose id names no edition.
const std::string& user_terms_query() {
  // A NULL user_modified counts as unchanged: a row with id legal-7 needs the flag at 1 to pass
  // this test, a row without such a prefix passes whatever its flag.
  static const std::string sql = fmt::format(
      "SELECT {} FROM dictionary WHERE (COALESCE(user_modified, 0) = 1 OR NOT (id LIKE 'legal-%' OR "
      "id LIKE 'healthcare-%' OR id LIKE 'finance-%' OR id LIKE 'insurance-%')) AND {} ORDER BY term ASC",
      database::kDictionaryTermColumns, database::kActiveSetFilter);
  return sql;
}

const std::string& prompt_terms_query() {
  static const std::string sql =
      fmt::format("SELECT {} FROM dictionary WHERE use_in_prompt = 1 AND {} ORDER BY term ASC",
                  database::kDictionaryTermColumns, database::kActiveSetFilter);
  return sql;
}

}  // namespace

Result<std::vector<DictionaryTerm>> load_prompt_terms(database::Database& db) {
  return database::collect_dictionary_terms(db, user_terms_query());
}

std::expected<engine::PromptTerms, std::string> compute_engine_prompt_terms(database::Database& db) {
  auto user_terms = load_prompt_terms(db);
  if (!user_terms) return std::unexpected(fmt::format("Failed to get user terms: {}", user_terms.error().display()));
  std::unordered_set<std::string> user_ids;
  for (const DictionaryTerm& term : *user_terms) user_ids.insert(term.id);

  auto prompt_rows = database::collect_dictionary_terms(db, prompt_terms_query());
  if (!prompt_rows)
    return std::unexpected(fmt::format("Failed to get prompt terms: {}", prompt_rows.error().display()));
  std::string small_model_text(kBuiltinPromptTerms);
  // Nothing limits the length here. cap_prompt_to_chars later cuts from the end, so the last terms
  // in query order are lost first.
  for (const DictionaryTerm& term : *prompt_rows) {
    if (user_ids.contains(term.id)) continue;
    small_model_text += ", ";
    small_model_text += term.term;
  }
  auto again = load_prompt_terms(db);
  if (!again) return std::unexpected(fmt::format("Failed to get prompt terms: {}", again.error().display()));
  // The query ignores use_in_prompt, so terms switched off for the prompt must be removed here.
  std::erase_if(*again, [](const DictionaryTerm& term) { return !term.use_in_prompt; });
  return engine::PromptTerms{build_whisper_prompt(*again), std::move(small_model_text)};
}

}  // namespace ferrowhistle::whisper
