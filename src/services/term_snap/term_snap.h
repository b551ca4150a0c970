#pragma once
// The term snap pass of the clean-up chain: replaces words the recogniser misheard by the
// dictionary or domain terms they stand for and, in the healthcare edition for English text,
// joins two or three heard pieces of one term. Everything not replaced is copied byte for byte.
#include <cstddef>
#include <string>
#include <string_view>

#include "services/term_snap/term_snap_index.h"

namespace ferrowhistle::term_snap {

// A token of the pass: a maximal run of ASCII letters, as byte offsets into the text.
struct SnapToken {
  std::size_t start = 0;
  std::size_t end = 0;
};

enum class Side { Before, After };

// `english`: the transcription language is English.
std::string snap_terms(std::string_view text, const TermSnapIndex& index, bool english);

// The replacement in the heard text's case: all capitals for a heard acronym of 2+ letters, a
// capital first letter for a capitalised heard word; a replacement with its own capitals keeps them.
std::string match_heard_case(std::string_view heard, std::string_view replacement);
// A single capital letter other than A and I reads as its spoken name ("B" -> "bee"); any other
// token is lowercased.
std::string matching_form_of_word(std::string_view text, SnapToken token);
// Whether the character just before / at `pos` belongs to a word (letters, digits, "-", "'").
bool is_word_char_at(std::string_view text, std::size_t pos, Side side);
bool starts_with_vowel(std::string_view text);

}  // namespace ferrowhistle::term_snap
