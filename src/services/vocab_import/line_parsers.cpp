/*
 * Reads a word list one line at a time and hands each line with content to a RowCollector as a row
 * or a skipped line, comments and the version header aside. A backslash is looked for first, then
 * an equals sign with space beside it; what is left is a term alone. The written/spoken and equals
 * splitters return views, so their results last no longer than the text they cut. The list's
 * format is settled once the last line is read.
 */
#include "services/vocab_import/line_parsers.h"

#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"

namespace ferrowhistle::vocab_import {
namespace {

// The spoken form as the only alternative, when there is one.
std::vector<std::string> spoken_alternative(std::optional<std::string_view> spoken) {
  if (!spoken || text::trim_white_space(*spoken).empty()) return {};
  return {std::string(*spoken)};
}

}  // namespace

void for_each_alternative(std::string_view text, const std::function<void(std::string_view)>& take) {
  // The bound includes text.size(): there cut equals the size and start moves past it, which ends
  // the loop. "a, b;;c" gives "a", "b" and "c".
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t cut = std::min(text.find_first_of(",;|", start), text.size());
    const std::string_view piece = text::trim_white_space(text.substr(start, cut - start));
    if (!piece.empty()) take(piece);
    start = cut + 1;
  }
}

std::vector<std::string> split_alternatives(std::string_view text) {
  std::vector<std::string> pieces;
  for_each_alternative(text, [&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

WrittenSpoken split_written_spoken(std::string_view text) {
  // The pair is sought in the whole text before any single backslash, so a\b\\c splits into a\b
  // and c, not at its first backslash.
  if (const std::size_t pair = text.find("\\\\"); pair != std::string_view::npos) {
    return {text.substr(0, pair), text.substr(pair + 2)};
  }
  if (const std::size_t single = text.find('\\'); single != std::string_view::npos) {
    return {text.substr(0, single), text.substr(single + 1)};
  }
  return {text, std::nullopt};
}

std::optional<std::pair<std::string_view, std::string_view>> split_term_equals(std::string_view text) {
  if (text.size() <= 1) return std::nullopt;
  // An equals sign without space beside it is passed over: "a=b = c" splits into "a=b " and " c",
  // both left untrimmed.
  for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
    const bool space_before = at > 0 && text::is_ascii_white_space(text[at - 1]);
    const bool space_after = at + 1 < text.size() && text::is_ascii_white_space(text[at + 1]);
    if (space_before || space_after) return std::pair{text.substr(0, at), text.substr(at + 1)};
  }
  return std::nullopt;
}

ParsedWordList parse_plain_word_list(std::string_view text) {
  RowCollector collector;
  bool dragon_form = false;
  bool first_checked = false;
  std::uint64_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines are counted too, so that the number matches the line's place in the
    // text.
    ++number;
    while (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim_white_space_and_bom(line);
    if (line.empty()) continue;
    if (!first_checked) {
      // Only the first line with content can be the "@version" header; a comment above it uses up
      // the check.
      first_checked = true;
      if (text::ascii_istarts_with(line, "@version")) {
        dragon_form = true;
        continue;
      }
    }
    // Once the list counts as Dragon's, a line starting with "#" is read as a word. Without a
    // header, such lines above the first backslash line are dropped as comments.
    if (!dragon_form && line.starts_with('#')) continue;
    if (line.find('\\') != std::string_view::npos) {
      dragon_form = true;
      const WrittenSpoken split = split_written_spoken(line);
      if (text::trim_white_space(split.written).empty()) {
        add_skipped_line(collector, number, line, SkipReason::NoWrittenFormBeforeBackslash);
      } else {
        add_import_row(collector, number, split.written, spoken_alternative(split.spoken));
      }
    } else if (const auto equals = split_term_equals(line)) {
      if (text::trim_white_space(equals->first).empty()) {
        add_skipped_line(collector, number, line, SkipReason::NoTermBeforeEquals);
      } else {
        add_import_row(collector, number, equals->first, split_alternatives(equals->second));
      }
    } else {
      add_import_row(collector, number, line, {});
    }
  }
  if (!dragon_form) return finish_word_list(std::move(collector), WordListFormat::WordList, {});
  return finish_word_list(std::move(collector), WordListFormat::DragonList,
                          {"Spoken forms become misrecognitions: when Ferrowhistle hears one, it writes the term."});
}

}  // namespace ferrowhistle::vocab_import
