#pragma once
// The fixed words that filling fields by voice reads: number words, unit words, joining and
// connector words, and the spoken phrases that stop the values or move between fields. All lower
// case; compared with whole words.
#include <optional>
#include <span>
#include <string_view>

namespace ferrowhistle::expander {

// zero .. nineteen, the tens, hundred.
std::optional<int> number_word_value(std::string_view word);
inline bool is_number_word(std::string_view word) { return number_word_value(word).has_value(); }

bool is_short_unit(std::string_view word);
bool is_long_unit(std::string_view word);
bool is_dose_unit(std::string_view word);
// Words a spoken number runs on through (120 over 80, 5 feet 10).
bool is_joining_word(std::string_view word);
// Words skipped right after a label ("pulse was 72").
bool is_connector_word(std::string_view word);

// Spoken punctuation and line words, each a list of words.
std::span<const std::span<const std::string_view>> stop_phrases();

enum class NavigationAction { Next, End, Correct };
struct NavigationPhrase {
  std::span<const std::string_view> words;
  NavigationAction action;
};
// "skip" alone is the last entry; it counts only where a value would start.
std::span<const NavigationPhrase> navigation_phrases();

}  // namespace ferrowhistle::expander
