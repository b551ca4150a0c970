#pragma once
// The real words that may veto a snap: every drug name and English word, keyed by sound.
// The program judges against the lists compiled into it; tests bring lists of their own.
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/term_snap/key_length_buckets.h"
#include "services/vocabulary/lazy_value.h"
#include "services/vocabulary/phonetic.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::term_snap {

struct WordEntry {
  std::string_view key;   // phonetic_key of the word
  std::string_view word;  // points into the word lists' text or the compiled-in table
  vocabulary::PhoneticSignature signature = 0;
  bool is_drug = false;
};

class WordPhoneticIndex {
 public:
  // `keys` holds the keys the entries point into when they are not compiled in.
  explicit WordPhoneticIndex(std::vector<WordEntry> entries, std::deque<std::string> keys = {})
      : keys_(std::move(keys)), buckets_(std::move(entries)) {}

  std::span<const WordEntry> bucket(std::size_t length) const { return buckets_.bucket(length); }
  const std::vector<WordEntry>& entries() const { return buckets_.entries(); }

 private:
  std::deque<std::string> keys_;
  KeyLengthBuckets<WordEntry> buckets_;
};

// Drug names first, then English words; only words of 4+ bytes made of a-z, each taken once (a
// word on both lists is a drug entry).
WordPhoneticIndex build_word_phonetic_index(const vocabulary::WordLists& lists);
// The same index read from the table the build worked out for the lists compiled into the program
// (see make_word_phonetic_table.cpp): no key is worked out at run time.
WordPhoneticIndex read_word_phonetic_table(std::string_view table);

class SnapLexicon {
 public:
  // The lists must outlive the lexicon.
  explicit SnapLexicon(const vocabulary::WordLists& lists) : lists_(&lists) {}
  // The index comes from `compiled`, the table worked out for these lists when the program was
  // built; it must outlive the lexicon.
  SnapLexicon(const vocabulary::WordLists& lists, std::string_view compiled) : lists_(&lists), compiled_(compiled) {}
  SnapLexicon(const SnapLexicon&) = delete;
  SnapLexicon& operator=(const SnapLexicon&) = delete;

  const vocabulary::WordLists& lists() const { return *lists_; }
  // Built on first call; concurrent first callers share one build.
  const WordPhoneticIndex& word_phonetic_index() const {
    return words_.get([this] {
      return compiled_.empty() ? build_word_phonetic_index(*lists_) : read_word_phonetic_table(compiled_);
    });
  }

 private:
  const vocabulary::WordLists* lists_;
  std::string_view compiled_;
  vocabulary::LazyValue<WordPhoneticIndex> words_;
};

// The lexicon of the lists compiled into the program (process-wide).
const SnapLexicon& embedded_snap_lexicon();
const WordPhoneticIndex& word_phonetic_index();

}  // namespace ferrowhistle::term_snap
