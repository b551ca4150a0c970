/*
 * Works out which correction pairs belong to the user. User-owned terms are read under the slot
 * lock; after it is released, preloaded terms lose the alternatives their edition lists or
 * retired, and what remains is turned into lowercased pairs. The embedded lists are loaded on
 * first use and kept per edition.
 */
#include "services/cleanup/edition_corrections.h"

#include <algorithm>
#include <utility>

#include "services/database/database.h"
#include "services/database/stable_ids.h"
#include "services/dictionary/correction_pairs.h"
#include "services/whisper/prompt_term_queries.h"
#include "util/text_case.h"

namespace ferrowhistle::cleanup {

using database::DictionaryTerm;

vocabulary::WordSet EmbeddedAlternatives::of(std::string_view edition, const std::string& id) {
  // Held while the loaders run, so two threads asking for the same edition load it once.
  std::lock_guard lock(mutex_);
  auto it = editions_.find(std::string(edition));
  if (it == editions_.end()) {
    term_snap::AlternativesById known = preloaded_ ? preloaded_(edition) : term_snap::AlternativesById{};
    if (retired_) {
      for (auto& [retired_id, alternatives] : retired_(edition)) {
        // Indexing creates the entry when only the retired list knows the id, so its alternatives
        // count too.
        known[retired_id].insert(alternatives.begin(), alternatives.end());
      }
    }
    it = editions_.emplace(std::string(edition), std::move(known)).first;
  }
  const auto entry = it->second.find(id);
  return entry == it->second.end() ? vocabulary::WordSet{} : entry->second;
}

text::TextPairSet trusted_pairs_of(std::vector<DictionaryTerm> user_terms, EmbeddedAlternatives& known) {
  for (DictionaryTerm& term : user_terms) {
    const auto edition = database::preloaded_edition_of(term.id);
    if (!edition) continue;  // the user's own or a learned term: every alternative counts
    const vocabulary::WordSet shipped = known.of(*edition, term.id);
    if (shipped.empty()) continue;
    // The shipped set is lowercase, so case does not hide a match: with "lesinipral" shipped,
    // "Lesinipral" is removed and an added "lysinopril" stays.
    std::erase_if(term.alternatives,
                  [&](const std::string& alternative) { return shipped.contains(text::lowercase_full(alternative)); });
  }
  text::TextPairSet trusted;
  for (const auto& pair : dictionary::build_correction_pairs(std::move(user_terms))) {
    trusted.emplace(text::lowercase_full(pair.alternative), text::lowercase_full(pair.term));
  }
  return trusted;
}

text::TextPairSet build_edition_corrections(const DatabaseSlot& slot, EmbeddedAlternatives& known) {
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot->lock();
    if (!*db) return {};
    auto own = whisper::load_prompt_terms(**db);
    if (!own) return {};
    terms = std::move(*own);
  }
  return trusted_pairs_of(std::move(terms), known);
}

}  // namespace ferrowhistle::cleanup
