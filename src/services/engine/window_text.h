#pragma once
// The text of one window of a long recording with the time of each of its words, so that the join
// of two windows can tell the words their shared seconds heard twice from a phrase said twice.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ferrowhistle::engine {

// Milliseconds from the window's start.
struct WordTime {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;

  bool operator==(const WordTime&) const = default;
};

struct WindowText {
  std::string text;
  // One for each word of `text` (its runs between white space), in order; empty where the times
  // are not known.
  std::vector<WordTime> word_times;

  WindowText() = default;
  // Implicit: a pass that knows no word times answers with its text alone.
  WindowText(std::string text) : text(std::move(text)) {}
  WindowText(std::string text, std::vector<WordTime> word_times)
      : text(std::move(text)), word_times(std::move(word_times)) {}

  bool operator==(const WindowText&) const = default;
};

}  // namespace ferrowhistle::engine
