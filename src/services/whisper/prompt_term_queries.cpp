#include "services/whisper/prompt_term_queries.h"

#include <fmt/format.h>

#include <string_view>
#include <unordered_set>

#include "services/database/row_readers.h"
#include "services/whisper/prompt_terms.h"

namespace ferrowhistle::whisper {
namespace {

using database::DictionaryTerm;
using database::Result;

constexpr std::string_view kUserTermsQuery =
    "SELECT id, term, alternatives, category, use_in_prompt, COALESCE(specialty, 'general'), created_at, "
    "COALESCE(user_modified, 0), COALESCE(vocab_set, '') FROM dictionary "
    "WHERE (COALESCE(user_modified, 0) = 1 OR NOT (id LIKE 'legal-%' OR id LIKE 'healthcare-%' OR "
    "id LIKE 'finance-%' OR id LIKE 'insurance-%')) "
    "AND (COALESCE(vocab_set, '') = '' OR vocab_set IN (SELECT name FROM vocab_sets WHERE active = 1)) "
    "ORDER BY term ASC";

constexpr std::string_view kPromptTermsQuery =
    "SELECT id, term, alternatives, category, use_in_prompt, COALESCE(specialty, 'general'), created_at, "
    "COALESCE(user_modified, 0), COALESCE(vocab_set, '') FROM dictionary "
    "WHERE use_in_prompt = 1 "
    "AND (COALESCE(vocab_set, '') = '' OR vocab_set IN (SELECT name FROM vocab_sets WHERE active = 1)) "
    "ORDER BY term ASC";

// Rows in query order; the first row that cannot be read ends the read with its error.
Result<std::vector<DictionaryTerm>> collect_terms(database::Database& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  std::vector<DictionaryTerm> terms;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return terms;
    auto term = database::read_dictionary_term_row(*statement);
    if (!term) return std::unexpected(term.error());
    terms.push_back(std::move(*term));
  }
}

}  // namespace

Result<std::vector<DictionaryTerm>> load_prompt_terms(database::Database& db) { return collect_terms(db, kUserTermsQuery); }

std::expected<std::string, std::string> compute_engine_prompt_terms(database::Database& db) {
  auto user_terms = load_prompt_terms(db);
  if (!user_terms) return std::unexpected(fmt::format("Failed to get user terms: {}", user_terms.error().display()));
  std::unordered_set<std::string> user_ids;
  for (const DictionaryTerm& term : *user_terms) user_ids.insert(term.id);

  auto prompt_rows = collect_terms(db, kPromptTermsQuery);
  if (!prompt_rows) return std::unexpected(fmt::format("Failed to get prompt terms: {}", prompt_rows.error().display()));
  std::string small_model_text(kBuiltinPromptTerms);
  for (const DictionaryTerm& term : *prompt_rows) {
    if (user_ids.contains(term.id)) continue;
    small_model_text += ", ";
    small_model_text += term.term;
  }
  set_small_model_prompt_terms(std::move(small_model_text));

  auto again = load_prompt_terms(db);
  if (!again) return std::unexpected(fmt::format("Failed to get prompt terms: {}", again.error().display()));
  std::erase_if(*again, [](const DictionaryTerm& term) { return !term.use_in_prompt; });
  return build_whisper_prompt(*again);
}

}  // namespace ferrowhistle::whisper
