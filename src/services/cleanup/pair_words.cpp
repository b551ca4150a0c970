/*
 * Reduces texts to comparable forms and judges whether two words, or two word lists position by
 * position, are close enough to count as the same. The list check relies on the word check, which
 * tries exact and versus matches, then folded spellings, then edit distance. Nothing here keeps
 * state.
 */
#include "services/cleanup/pair_words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "services/vocabulary/edit_distance.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/unicode_class.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Order matters, since each fold sees the result of those before it. Patterns are lowercase and
// match inside words, so "hour" becomes "hor"; fold both sides before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kSpellingFolds{{
    {"oe", "e"},
    {"ae", "e"},
    {"our", "or"},
    {"tre", "ter"},
    {"ise", "ize"},
    {"yse", "yze"},
    {"ogue", "og"},
}};

bool is_versus_word(std::string_view word) { return word == "v" || word == "vs" || word == "versus"; }

}  // namespace

std::string squash_alnum_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (text::is_ascii_alnum(c)) out.push_back(text::ascii_lower(c));
  }
  return out;
}

std::string fold_spelling_variants(std::string_view text) {
  std::string out(text);
  for (const auto& [from, to] : kSpellingFolds) text::replace_all(out, from, to);
  return out;
}

bool is_versus_form(std::string_view a, std::string_view b) { return is_versus_word(a) && is_versus_word(b); }

std::vector<std::string> trimmed_words(std::string_view text) {
  std::vector<std::string> words;
  for (std::string_view piece : text::split_words(text)) {
    std::size_t start = 0;
    std::size_t end = piece.size();
    while (start < end && !text::is_ascii_alnum(piece[start])) ++start;
    while (end > start && !text::is_ascii_alnum(piece[end - 1])) --end;
    // Inner marks stay: "(o'brien)," gives "o'brien".
    if (end > start) words.emplace_back(piece.substr(start, end - start));
  }
  return words;
}

bool words_agree(std::string_view a, std::string_view b) {
  if (a == b || is_versus_form(a, b)) return true;
  if (fold_spelling_variants(a) == fold_spelling_variants(b)) return true;
  // Integer division: one-letter words allow no edits, five-letter words two.
  return vocabulary::bounded_edit_distance(a, b, std::max(a.size(), b.size()) / 2).has_value();
}

bool any_aligned_word_differs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Extra words in the longer list are ignored, so compare sizes first.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!words_agree(a[i], b[i])) return true;
  }
  return false;
}

}  // namespace ferrowhistle::cleanup
