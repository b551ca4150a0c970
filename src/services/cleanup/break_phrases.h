#pragma once
// Recognisers of the spoken line and paragraph commands, including run-together and misheard
// forms ("newline", "nu line", "next-paragraph").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

enum class LineBreakKind {
  Plain,    // already the spoken two-word phrase
  Variant,  // a run-together or misheard form
};

struct LineBreakMatch {
  // One of "line break", "new line", "next line", "new paragraph", "next paragraph".
  std::string_view phrase;
  LineBreakKind kind;
};

// A break command from one word (second absent) or from two adjacent words.
std::optional<LineBreakMatch> match_line_break_phrase(std::string_view first, std::optional<std::string_view> second);

// Walks the whitespace-separated words of a text, allowing at most `max_reads` reads.
class WordReader {
 public:
  WordReader(std::string_view text, std::size_t max_reads) : text_(text), reads_left_(max_reads) {}

 private:
  friend std::optional<std::string> next_normalized_word(WordReader& reader);
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t reads_left_;
};

// Consumes one word and returns it trimmed of non-alphanumeric characters at both ends and
// ASCII-lowercased (empty when it has no alphanumeric character); absent when the words or the
// allowed reads are used up.
std::optional<std::string> next_normalized_word(WordReader& reader);

}  // namespace ferrowhistle::cleanup
