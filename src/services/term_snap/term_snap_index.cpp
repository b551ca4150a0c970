/*
 * Fills the index's lazy parts on demand: the remembered may-snap answers and the phonetic entries
 * made from both term maps.
 */
#include "services/term_snap/term_snap_index.h"

#include <utility>

namespace ferrowhistle::term_snap {

// The test is whether an answer is stored, so a remembered false is a hit too. Answers are not
// recomputed, so the term words must not change after the first call.
bool may_snap_word(const TermSnapIndex& index, std::string_view word) {
  if (const auto known = index.word_decisions.may_snap.find(word)) return *known;
  const bool result = index.lists().may_snap_word(index.term_word_view(), word);
  index.word_decisions.may_snap.store(word, result);
  return result;
}

bool TermSnapIndex::is_term_or_preferred_word(std::string_view word) const {
  return term_words.contains(word) || (preferred_terms && preferred_terms->contains(word));
}

const TermPhoneticEntries& term_phonetic_entries(const TermSnapIndex& index) {
  return index.phonetic_entries.get([&index] {
    std::vector<TermEntry> entries;
    entries.reserve(index.term_words.size() + (index.preferred_terms ? index.preferred_terms->size() : 0));
    auto add = [&](const std::string& term, const std::string& replacement, bool preferred) {
      std::string key = vocabulary::phonetic_key(term);
      // Must run before the key is moved into the entry.
      const auto signature = vocabulary::phonetic_signature(key);
      entries.push_back(TermEntry{term, std::move(key), replacement, signature, preferred});
    };
    for (const auto& [term, display] : index.term_words) {
      add(term, display, index.preferred_terms && index.preferred_terms->contains(term));
    }
    if (index.preferred_terms) {
      for (const auto& [term, display] : *index.preferred_terms) {
        // A term in both maps gets one entry, marked preferred and with the display form from
        // term_words.
        if (!index.term_words.contains(term)) add(term, display, true);
      }
    }
    return TermPhoneticEntries(std::move(entries));
  });
}

}  // namespace ferrowhistle::term_snap
