/*
 * Builds the index of real words keyed by sound, either by working out a phonetic key for each
 * usable word on the lists or by reading finished keys from a table. SnapLexicon picks the route
 * on first use, taking the table unless it is empty. Entries on both routes are views, so the text
 * behind them must outlive the index.
 */
#include "services/term_snap/snap_lexicon.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "embed/word_phonetic_table.h"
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
  // A deque keeps its strings in place as it grows at the end and when it is moved into the index,
  // so the key views in the entries stay valid; a growing vector would relocate them.
  std::deque<std::string> keys;
  std::unordered_set<std::string_view> taken;
  taken.reserve(drugs.size() + english.size());
  auto add = [&](std::string_view word, bool is_drug) {
    if (!is_indexable(word) || !taken.insert(word).second) return;
    const std::string& key = keys.emplace_back(vocabulary::phonetic_key(word));
    entries.push_back(WordEntry{key, word, vocabulary::phonetic_signature(key), is_drug});
  };
  for (std::string_view word : drugs) add(word, true);
  for (std::string_view word : english) add(word, false);
  return WordPhoneticIndex(std::move(entries), std::move(keys));
}

WordPhoneticIndex read_word_phonetic_table(std::string_view table) {
  std::vector<WordEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')));
  for (std::size_t pos = 0; pos < table.size();) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t space = line.find(' ');
    if (line.size() < 3 || space == std::string_view::npos) continue;
    // For the line "dABC word" the space is at 4, so the key is the 3 characters after the kind
    // letter and the word starts at 5.
    const std::string_view key = line.substr(1, space - 1);
    entries.push_back(WordEntry{key, line.substr(space + 1), vocabulary::phonetic_signature(key), line[0] == 'd'});
  }
  return WordPhoneticIndex(std::move(entries));
}

const SnapLexicon& embedded_snap_lexicon() {
  static const SnapLexicon lexicon(vocabulary::embedded_word_lists(), embed::word_phonetic_table());
  return lexicon;
}

const WordPhoneticIndex& word_phonetic_index() { return embedded_snap_lexicon().word_phonetic_index(); }

}  // namespace ferrowhistle::term_snap
