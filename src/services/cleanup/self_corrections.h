#pragma once
// Spoken self-corrections are collapsed to the correction: "Tuesday, no wait, Wednesday",
// "5 mg, wait no, 10 mg", "send it to John, no, wait, to Mary"; "scratch that." and "let me start
// over." retract the sentence they follow. Runs of spaces are collapsed and the text trimmed.
#include <cstddef>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// Never fails; an empty text gives an empty text. Invalid UTF-8 comes out as U+FFFD.
std::string collapse_self_corrections(std::string_view text);

// True when text[from, to) holds only spaces and commas, at least one space and at most one comma.
bool gap_is_separator(std::string_view text, std::size_t from, std::size_t to);

// The word's alphanumeric characters only, lowercased with the full Unicode mapping.
std::string normalize_alnum_lower(std::string_view word);

}  // namespace ferrowhistle::cleanup
