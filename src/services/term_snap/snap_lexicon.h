#pragma once
// The real words that may veto a snap: every drug name and English word, keyed by sound.
// The program judges against the lists compiled into it; tests bring lists of their own.
#include <string>
#include <string_view>

#include "services/term_snap/key_length_buckets.h"
#include "services/vocabulary/lazy_value.h"
#include "services/vocabulary/phonetic.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::term_snap {

struct WordEntry {
  std::string key;        // phonetic_key of the word
  std::string_view word;  // points into the word lists' text
  vocabulary::PhoneticSignature signature = 0;
  bool is_drug = false;
};

using WordPhoneticIndex = KeyLengthBuckets<WordEntry>;

// Drug names first, then English words; only words of 4+ bytes made of a-z, each taken once (a
// word on both lists is a drug entry).
WordPhoneticIndex build_word_phonetic_index(const vocabulary::WordLists& lists);

class SnapLexicon {
 public:
  // The lists must outlive the lexicon.
  explicit SnapLexicon(const vocabulary::WordLists& lists) : lists_(&lists) {}
  SnapLexicon(const SnapLexicon&) = delete;
  SnapLexicon& operator=(const SnapLexicon&) = delete;

  const vocabulary::WordLists& lists() const { return *lists_; }
  // Built on first call; concurrent first callers share one build.
  const WordPhoneticIndex& word_phonetic_index() const {
    return words_.get([this] { return build_word_phonetic_index(*lists_); });
  }

 private:
  const vocabulary::WordLists* lists_;
  vocabulary::LazyValue<WordPhoneticIndex> words_;
};

// The lexicon of the lists compiled into the program (process-wide).
const SnapLexicon& embedded_snap_lexicon();
const WordPhoneticIndex& word_phonetic_index();

}  // namespace ferrowhistle::term_snap
