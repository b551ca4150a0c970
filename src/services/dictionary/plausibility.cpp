/*
 * Compares a misheard text with its correction by Levenshtein distance over decoded characters, so
 * a multi-byte character counts once, while the short-text limits count bytes.
 */
#include "services/dictionary/plausibility.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "util/text_case.h"
#include "util/utf8.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr std::size_t kMinMisheardBytes = 4;
constexpr std::size_t kShortCorrectedBytes = 3;
constexpr std::size_t kMaxChangedPercent = 40;

// Insertions, deletions and substitutions, one each.
std::size_t char_edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // row[j] becomes the distance between the first i characters of a and the first j of b;
      // diagonal holds the previous row's value at j - 1, which is already overwritten.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool is_plausible_misrecognition(std::string_view misheard, std::string_view corrected) {
  if (misheard.size() < kMinMisheardBytes) return false;
  const std::string from = text::lowercase_full(misheard);
  const std::string to = text::lowercase_full(corrected);
  if (from.size() < kMinMisheardBytes || to.size() <= kShortCorrectedBytes) return true;
  const std::u32string a = utf8::decode_all(from);
  const std::u32string b = utf8::decode_all(to);
  const std::size_t longer = std::max(a.size(), b.size());
  // The division truncates: 2 edits in 5 characters give 40 and pass, 3 in 7 give 42 and fail.
  return char_edit_distance(a, b) * 100 / longer <= kMaxChangedPercent;
}

}  // namespace ferrowhistle::dictionary
