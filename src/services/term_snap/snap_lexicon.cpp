#include "services/term_snap/snap_lexicon.h"

#include <unordered_set>
#include <vector>

#include "services/vocabulary/word_tests.h"

namespace ferrowhistle::term_snap {
namespace {

bool is_indexable(std::string_view word) {
  if (word.size() < 4) return false;
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

WordPhoneticIndex build_word_phonetic_index(const vocabulary::WordLists& lists) {
  const auto& drugs = lists.drug_names();
  const auto& english = lists.english_words();
  std::vector<WordEntry> entries;
  entries.reserve(drugs.size() + english.size());
  std::unordered_set<std::string_view> taken;
  taken.reserve(drugs.size() + english.size());
  auto add = [&](std::string_view word, bool is_drug) {
    if (!is_indexable(word) || !taken.insert(word).second) return;
    std::string key = vocabulary::phonetic_key(word);
    const auto signature = vocabulary::phonetic_signature(key);
    entries.push_back(WordEntry{std::move(key), word, signature, is_drug});
  };
  for (std::string_view word : drugs) add(word, true);
  for (std::string_view word : english) add(word, false);
  return WordPhoneticIndex(std::move(entries));
}

const SnapLexicon& embedded_snap_lexicon() {
  static const SnapLexicon lexicon(vocabulary::embedded_word_lists());
  return lexicon;
}

const WordPhoneticIndex& word_phonetic_index() { return embedded_snap_lexicon().word_phonetic_index(); }

}  // namespace ferrowhistle::term_snap
