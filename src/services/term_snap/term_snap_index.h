#pragma once
// The term index of one dictionary state: the words the snap may produce, the words it must leave
// alone, and (built inside the index on first use) the terms keyed by sound and the memo of the
// searches already made. The clean-up chain builds one per dictionary state and shares it between
// the passes of a take; everything but the two lazily filled parts is read-only once shared.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/term_snap/key_length_buckets.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/vocabulary/lazy_value.h"
#include "services/vocabulary/phonetic.h"
#include "services/vocabulary/preloaded_term_words.h"
#include "services/vocabulary/word_sets.h"
#include "util/text_pairs.h"

namespace ferrowhistle::term_snap {

// Lowercase matching form -> display form (the word as written when it has a capital after its
// first letter, as in "McBurney"; otherwise lowercase).
using TermWordMap = vocabulary::PhraseMap;
// Byte length -> the words of that length, in byte order.
using WordsByLength = std::map<std::size_t, std::vector<std::string>>;

struct TermEntry {
  std::string term;         // matching form: a key of term_words or preferred_terms
  std::string key;          // phonetic_key of the term
  std::string replacement;  // display form
  vocabulary::PhoneticSignature signature = 0;
  bool preferred = false;
};

using TermPhoneticEntries = KeyLengthBuckets<TermEntry>;

struct SnapResult {
  float distance = 0.0F;
  std::string replacement;
  friend bool operator==(const SnapResult&, const SnapResult&) = default;
};

// A word-keyed memo whose lock is held only to read or store, never while the value is worked out
// (two threads may work out the same word; both store the same value). It never evicts: it dies
// with its index, which is replaced when the dictionary changes.
template <class Value>
class WordMemo {
 public:
  std::optional<Value> find(std::string_view word) const {
    std::lock_guard lock(mutex_);
    const auto it = map_.find(word);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void store(std::string_view word, const Value& value) {
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(std::string(word), value);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Value, vocabulary::StringHash, std::equal_to<>> map_;
};

// Results of cached_snap_lookup by (word, joined); a stored none means "searched, nothing found".
class SnapMemo {
 public:
  std::optional<std::optional<SnapResult>> find(std::string_view word, bool joined) const {
    return (joined ? joined_ : single_).find(word);
  }
  void store(std::string_view word, bool joined, const std::optional<SnapResult>& result) {
    (joined ? joined_ : single_).store(word, result);
  }
  std::size_t size() const { return single_.size() + joined_.size(); }

 private:
  WordMemo<std::optional<SnapResult>> single_;
  WordMemo<std::optional<SnapResult>> joined_;
};

// The single-word decisions of the pass by word: the same word in this take or a later one costs
// one lookup instead of a spelling search over every term of its length.
struct WordDecisionMemo {
  WordMemo<std::optional<std::string>> snapped;              // not stand-alone
  WordMemo<std::optional<std::string>> snapped_stand_alone;  // stand-alone
  WordMemo<bool> may_snap;
};

// What the correction-pair filter decided for one dictionary pair: keep it, drop it, or keep it
// with its term narrowed to `narrowed_to`.
struct PairDecision {
  enum class Kind { Keep, Drop, Narrow };
  Kind kind = Kind::Keep;
  std::string narrowed_to;

  friend bool operator==(const PairDecision&, const PairDecision&) = default;
};

// PairDecision by (misheard text, term), compared exactly; locked like WordMemo.
class PairDecisionMemo {
 public:
  std::optional<PairDecision> find(std::string_view from, std::string_view to) const {
    std::lock_guard lock(mutex_);
    const auto it = map_.find(text::TextPairView(from, to));
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void store(std::string_view from, std::string_view to, const PairDecision& decision) {
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(text::TextPair(from, to), decision);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  mutable std::mutex mutex_;
  text::TextPairMap<PairDecision> map_;
};

struct TermSnapIndex {
  TermSnapIndex() = default;
  TermSnapIndex(const TermSnapIndex&) = delete;
  TermSnapIndex& operator=(const TermSnapIndex&) = delete;

  TermWordMap term_words;                          // words of 6+ letters of the edition's own terms
  WordsByLength term_words_by_length;              // keys of term_words
  vocabulary::WordSet term_and_alternative_words;  // any length, terms and alternatives
  vocabulary::WordSet known_term_words;            // any length, terms only
  vocabulary::PhraseMap alternative_phrases;       // lowercase alternative -> its first term
  text::TextPairSet user_pairs;                    // (lowercase alternative, term) the user owns
  std::optional<TermWordMap> preferred_terms;      // chosen healthcare specialty's core words
  WordsByLength preferred_words_by_length;         // keys of preferred_terms (empty without it)
  bool drug_guard = false;                         // healthcare edition

  // The word lists the snap judges against. Never null.
  const SnapLexicon* lexicon = &embedded_snap_lexicon();
  // The words of the embedded edition dictionaries, which the snap leaves alone; null: none.
  const vocabulary::PreloadedTermWords* preloaded_terms = nullptr;

  // Filled by the snap itself.
  vocabulary::LazyValue<TermPhoneticEntries> phonetic_entries;
  mutable SnapMemo snap_memo;
  mutable WordDecisionMemo word_decisions;
  // Filled by the correction-pair filter; lives as long as the dictionary stays the same.
  mutable PairDecisionMemo pair_decisions;

  vocabulary::TermWordView term_word_view() const {
    return vocabulary::TermWordView{&known_term_words, &alternative_phrases, preloaded_terms};
  }
  const vocabulary::WordLists& lists() const { return lexicon->lists(); }
  // A key of term_words or of preferred_terms.
  bool is_term_or_preferred_word(std::string_view word) const;
};

// may_snap_word of the index's lists with the index's term words, remembered per word.
bool may_snap_word(const TermSnapIndex& index, std::string_view word);

// The index's terms keyed by sound, built on first call (concurrent first callers share it).
const TermPhoneticEntries& term_phonetic_entries(const TermSnapIndex& index);

}  // namespace ferrowhistle::term_snap
