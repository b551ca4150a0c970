/*
 * Aligns two token lists by their longest common subsequence and turns each stretch between
 * matches into at most one replaced phrase. Words are first numbered so that equal lower forms
 * compare as integers, then a table of suffix lengths is filled from the end, and a walk from the
 * front follows it. The walk hands each changed run to collect_changed_run, and one set of seen
 * pairs spans the whole edit.
 */
#include "services/correction_learning/edit_alignment.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/text_case.h"

namespace ferrowhistle::correction_learning {
namespace {

constexpr std::size_t kMaxRunTokens = 3;

std::string join_texts(std::span<const LearningToken> tokens) {
  std::string joined;
  for (const LearningToken& token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += token.text;
  }
  return joined;
}

// Each distinct lower form as a small number, so that the table compares integers.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> intern_lower_forms(
    std::span<const LearningToken> original, std::span<const LearningToken> edited) {
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  auto number_all = [&](std::span<const LearningToken> tokens) {
    std::vector<std::uint32_t> out;
    out.reserve(tokens.size());
    for (const LearningToken& token : tokens) {
      // A new form gets the current map size as its number, a known one keeps its own. Both lists
      // share the map, so equal numbers mean equal forms across the two sides. The keys view into
      // the tokens' lower strings.
      out.push_back(numbers.try_emplace(token.lower, static_cast<std::uint32_t>(numbers.size())).first->second);
    }
    return out;
  };
  auto a = number_all(original);
  auto b = number_all(edited);
  return {std::move(a), std::move(b)};
}

}  // namespace

void collect_changed_run(text::TextPairSet& seen, std::vector<MinedPair>& pairs,
                         std::span<const LearningToken> original, std::span<const LearningToken> corrected) {
  const auto sized = [](std::size_t n) { return n >= 1 && n <= kMaxRunTokens; };
  // An empty side is a pure insertion or deletion and gives no pair.
  if (!sized(original.size()) || !sized(corrected.size())) return;
  std::string from = join_texts(original);
  std::string to = join_texts(corrected);
  text::TextPair lowered(text::lowercase_full(from), text::lowercase_full(to));
  if (lowered.first == lowered.second) return;
  if (!seen.insert(std::move(lowered)).second) return;
  pairs.push_back({std::move(from), std::move(to)});
}

std::vector<MinedPair> mine_edit_pairs(std::span<const LearningToken> original, std::span<const LearningToken> edited) {
  const std::size_t n = original.size();
  const std::size_t m = edited.size();
  std::vector<MinedPair> pairs;
  if (n == 0 || m == 0 || n > kMaxAlignedTokens || m > kMaxAlignedTokens) return pairs;

  const auto [a, b] = intern_lower_forms(original, edited);
  // table[i][j]: length of the longest common subsequence of original[i..] and edited[j..].
  const std::size_t width = m + 1;
  // The extra last row and column stay 0, standing for an empty suffix. Rows and columns are
  // filled backwards because each cell reads the one below, the one to its right, or the one
  // diagonal to both.
  std::vector<std::uint32_t> table((n + 1) * width, 0);
  const auto at = [&](std::size_t i, std::size_t j) { return table[i * width + j]; };
  for (std::size_t i = n; i-- > 0;) {
    std::uint32_t* row = table.data() + i * width;
    const std::uint32_t* below = row + width;
    const std::uint32_t word = a[i];
    for (std::size_t j = m; j-- > 0;) {
      row[j] = word == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
  }

  text::TextPairSet seen;
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t run_a = 0;
  std::size_t run_b = 0;
  // Take "to jon smith" edited to "to john smith". After "to" matches, "jon" against "john" is a
  // tie, so i moves on; then "smith" against "john" gives 0 < 1, so j moves on. At the match on
  // "smith" the run is "jon" -> "john".
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      collect_changed_run(seen, pairs, original.subspan(run_a, i - run_a), edited.subspan(run_b, j - run_b));
      run_a = ++i;
      run_b = ++j;
    } else if (at(i + 1, j) < at(i, j + 1)) {
      ++j;  // a word inserted by the edit
    } else {
      ++i;  // a word removed by the edit; a tie removes first
    }
  }
  // The walk ends once either side is used up; what remains on both sides forms the last run.
  collect_changed_run(seen, pairs, original.subspan(run_a), edited.subspan(run_b));
  return pairs;
}

}  // namespace ferrowhistle::correction_learning
