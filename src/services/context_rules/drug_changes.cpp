/*
 * Looks for the first drug name in one phrase that the other phrase has lost, trying the cheap
 * exact tests before the edit-distance search over joined words.
 */
#include "services/context_rules/drug_changes.h"

#include <algorithm>

#include "services/vocabulary/edit_distance.h"
#include "services/vocabulary/word_tests.h"

namespace ferrowhistle::context_rules {

namespace {

bool kept_by_some_window(std::string_view word, std::span<const std::string> words_b) {
  for (std::size_t start = 0; start < words_b.size(); ++start) {
    std::string window;
    for (std::size_t end = start; end < words_b.size(); ++end) {
      window += words_b[end];
      // The bound is two fifths of the longer string, rounded down. Metoprolol against meta pro
      // lol joined as metaprolol gives 2 * 10 / 5 = 4, and the one edit fits. Joining the words
      // lets a name heard as several pieces still count as kept.
      const std::size_t bound = 2 * std::max(window.size(), word.size()) / 5;
      if (vocabulary::bounded_edit_distance(window, word, bound)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::size_t> find_changed_drug_word(const vocabulary::WordLists& lists,
                                                  std::span<const std::string> words_a,
                                                  const vocabulary::WordSet& word_set_b, std::string_view text_b,
                                                  std::span<const std::string> words_b) {
  for (std::size_t i = 0; i < words_a.size(); ++i) {
    const std::string& word = words_a[i];
    if (!lists.is_drug_name(word)) continue;
    // The substring test also accepts a name that stands inside a longer word of B. Both tests are
    // exact, so case must already agree.
    if (word_set_b.contains(word) || text_b.find(word) != std::string_view::npos) continue;
    if (words_b.empty() || !kept_by_some_window(word, words_b)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_changed_drug_word(std::span<const std::string> words_a,
                                                  const vocabulary::WordSet& word_set_b, std::string_view text_b,
                                                  std::span<const std::string> words_b) {
  return find_changed_drug_word(vocabulary::embedded_word_lists(), words_a, word_set_b, text_b, words_b);
}

}  // namespace ferrowhistle::context_rules
