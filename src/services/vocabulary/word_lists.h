#pragma once
// The word lists compiled into the program and the word tests built on them. Every test answers
// one question in a different strength: is this word real (English, a drug name, a word of a
// domain term), so that no correction may touch it?
//
// `WordLists` holds the sources; each derived set is built once, on first use, by whichever thread
// asks first (others wait and share it) and is read-only afterwards. The English and drug sets are
// views into the source text: building them copies no word. Tests build their own instance from
// fixture text; the program uses `embedded_word_lists()` (see word_tests.h). The words of the
// embedded edition dictionaries come through the term index (see preloaded_term_words.h).
#include <memory>
#include <string_view>

#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::vocabulary {

struct WordListSources {
  std::string_view english_lexicon = {};       // one lowercase word per line; "#" lines are notes
  std::string_view drug_name_list = {};        // one lowercase word per line; "#" lines are notes
  std::string_view specialty_core_terms = {};  // JSON object: specialty key -> array of terms
  // The slots of the English lexicon's words (see word_slots.h), worked out when the program was
  // built; empty to build the set of English words on first use instead.
  std::string_view english_lexicon_slots = {};
};

class WordLists {
 public:
  // The texts must outlive the instance.
  explicit WordLists(WordListSources sources);
  ~WordLists();
  WordLists(const WordLists&) = delete;
  WordLists& operator=(const WordLists&) = delete;

  // Derived sets (each built on first call).
  const WordViewSet& english_words() const;
  const WordViewSet& drug_names() const;
  const DrugNamesByLength& drug_names_by_length() const;   // names of 5+ bytes, a-z only
  const SpecialtyCoreTerms& specialty_core_terms() const;  // empty when the JSON does not parse
  const WordSet& specialty_term_words() const;

  // Exact lookup plus the English suffix rules; no case folding (pass lowercase words).
  bool is_english_word(std::string_view word) const;
  // Exact lookup only.
  bool is_listed_english_word(std::string_view word) const;
  // Any case, may carry punctuation: true for digits, short words, and English words.
  bool is_real_word_token(std::string_view token) const;
  // ASCII-lowercases, then looks the word up in the drug list.
  bool is_drug_name(std::string_view word) const;
  bool is_specialty_term_word(std::string_view word) const;  // exact
  bool is_known_word_or_term(const TermWordView& view, std::string_view word) const;
  bool is_suffix_variant_known(const TermWordView& view, std::string_view word) const;
  // True when the term snap may change the (lowercase) word.
  bool may_snap_word(const TermWordView& view, std::string_view word) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferrowhistle::vocabulary
