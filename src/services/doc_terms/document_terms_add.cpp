/*
 * Turns ticked terms into dictionary rows and stores them inside a named set. The set name and the
 * term count are checked before the database is locked, then the set is stored and the rows are
 * merged under that one lock. The lock is released before recognition is rebuilt from the same
 * database slot, and the windows are told last.
 */
#include "services/doc_terms/document_terms_add.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"
#include "services/database/database.h"
#include "services/database/database_error.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/vocab_sets.h"
#include "services/vocab_import/term_merge.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::doc_terms {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::doc_terms"};

}  // namespace

std::optional<database::DictionaryTerm> picked_to_dictionary_term(const PickedTerm& picked, const std::string& set) {
  // Splitting and rejoining cleans the white space first, so a term of spaces alone ends up empty
  // and the limit counts the cleaned text, in Unicode scalars and not bytes.
  std::string term = text::join_words(text::split_words(picked.term));
  if (term.empty() || utf8::scalar_count(term) > kMaxPickedTermChars) return std::nullopt;
  if (std::ranges::any_of(utf8::decode_all(term), text::is_control)) return std::nullopt;
  // Any other kind, an unknown one included, goes under "general".
  const bool is_name = picked.kind == "name" || picked.kind == "case";
  auto row = dictionary::new_dictionary_term(std::move(term), {}, is_name ? "names" : "general", true);
  row.vocab_set = set;
  return row;
}

std::expected<nlohmann::ordered_json, std::string> add_document_terms(const DatabaseSlot& db_slot,
                                                                      const EngineSlot& engine_slot,
                                                                      platform::Shell& shell, std::string_view set,
                                                                      const std::vector<PickedTerm>& terms) {
  auto name = dictionary::validate_vocab_set_name(set);
  if (!name) return std::unexpected(std::move(name.error()));
  if (terms.size() > kMaxPickedTerms) return std::unexpected(std::string(kTooManyTermsMessage));
  vocab_import::TermMergeCounts counts;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    // A set found under another capitalisation keeps its stored name, and the terms go into it.
    auto stored = dictionary::insert_vocab_set(**db, *name);
    if (!stored) return std::unexpected(fmt::format("Failed to create the set: {}", stored.error().display()));
    std::vector<database::DictionaryTerm> rows;
    rows.reserve(terms.size());
    for (const auto& picked : terms) {
      // A term that gives no row is left out without an error, so one bad term does not stop the
      // rest.
      if (auto row = picked_to_dictionary_term(picked, *stored)) rows.push_back(std::move(*row));
    }
    auto merged = vocab_import::merge_terms_into_dictionary(**db, rows);
    if (!merged) return std::unexpected(fmt::format("Failed to add the terms: {}", merged.error().display()));
    counts = *merged;
  }
  // The terms are already stored at this point, so a failed refresh is only logged and the caller
  // still gets the counts.
  if (auto rebuilt = dictionary::rebuild_recognition_context(db_slot, engine_slot); !rebuilt) {
    kLog.warn("Document terms: recognition context refresh failed: {}", rebuilt.error());
  }
  dictionary::notify_vocab_sets_changed(shell);
  return vocab_import::term_merge_counts_json(counts);
}

}  // namespace ferrowhistle::doc_terms
