/*
 * Looks up a lowercase word in a text table that holds one entry a line: the word, a space, then
 * letters for its classes. word_classes hands the embedded table to word_classes_in, which bisects
 * by byte offset, moves each probe back to the start of its line and turns the matching line's
 * letters into flags. The lines must already be in byte order of their words, or the bisection
 * misses entries.
 */
#include "services/cleanup/word_classes.h"

#include "embed/word_classes.h"

namespace ferrowhistle::cleanup {
namespace {

// The line that starts at or before `pos`.
std::size_t line_start(std::string_view table, std::size_t pos) {
  // A newline at pos itself ends the line being looked for, so the search begins one byte earlier;
  // pos 0 would wrap.
  const std::size_t newline = pos == 0 ? std::string_view::npos : table.rfind('\n', pos - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

std::string_view key_of(std::string_view line) { return line.substr(0, line.find(' ')); }

WordClasses read_classes(std::string_view letters) {
  WordClasses c;
  for (const char letter : letters) {
    switch (letter) {
      // An uppercase letter sets the mainly flag and falls through to the plain one: "Nv" gives
      // mainly_noun, noun and verb.
      case 'N':
        c.mainly_noun = true;
        [[fallthrough]];
      case 'n':
        c.noun = true;
        break;
      case 'V':
        c.mainly_verb = true;
        [[fallthrough]];
      case 'v':
        c.verb = true;
        break;
      case 'A':
        c.mainly_adjective = true;
        [[fallthrough]];
      case 'a':
        c.adjective = true;
        break;
      case 'R':
        c.mainly_adverb = true;
        [[fallthrough]];
      case 'r':
        c.adverb = true;
        break;
      case 'p':
        c.plural = true;
        break;
      case 's':
        c.verb_s_form = true;
        break;
      case 'd':
        c.past_form = true;
        break;
      case 'g':
        c.ing_form = true;
        break;
      case 'c':
        c.comparative = true;
        break;
      case 'l':
        c.place_name = true;
        break;
      default:
        break;
    }
  }
  return c;
}

}  // namespace

WordClasses word_classes_in(std::string_view table, std::string_view lower) {
  if (lower.empty() || lower.front() == '#' || lower.find_first_of(" \n") != std::string_view::npos) return {};
  // Bisect on byte offsets: each probe reads the line it falls in. Notes ("#") sort first and
  // compare below every word.
  std::size_t low = 0;
  std::size_t high = table.size();
  while (low < high) {
    const std::size_t start = line_start(table, low + (high - low) / 2);
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(start, end - start);
    const std::string_view key = key_of(line);
    if (key == lower) return read_classes(line.substr(key.size()));
    if (key < lower) {
      // Passes the table's size if the last line has no newline, which just ends the loop.
      low = end + 1;
    } else {
      high = start;
    }
  }
  return {};
}

WordClasses word_classes(std::string_view lower) { return word_classes_in(embed::word_classes(), lower); }

}  // namespace ferrowhistle::cleanup
