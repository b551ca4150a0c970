#pragma once
// Sentence slices and the word keys the hallucination filters compare them by.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::recognition_filters {

// Slices that each end after a terminator (".", "!", "?"; not a "." between two digits), the
// closers after it and the whitespace after those; the rest after the last terminator is the
// last slice. Concatenating the slices gives back the text.
std::vector<std::string_view> split_sentences(std::string_view text);

// alnum_word_key of every word of `text`, empty keys dropped.
std::vector<std::string> key_list(std::string_view text);

// normalize_word of every word of `text`, empties kept.
std::vector<std::string> normalized_words(std::string_view text);

}  // namespace ferrowhistle::recognition_filters
