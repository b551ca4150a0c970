#pragma once
// The places of a list's words in an open-addressed table, worked out when the program is built
// for a list compiled into it, so that looking a word up needs no set built at start. Each slot is
// a little-endian 32-bit value: 0 when empty, otherwise (offset of the word in the list text + 1)
// shifted left by 8, with the word's length in the low byte. Words are hashed with 64-bit FNV-1a
// and probed linearly; the table is a power of two of at least twice the words.
#include <string>
#include <string_view>

namespace ferrowhistle::vocabulary {

// The slots of the words of a line-per-word list (as for_each_list_word reads it).
std::string make_word_slots(std::string_view list_text);

// Whether the word is one of the list's, by its slots.
bool slots_contain(std::string_view slots, std::string_view list_text, std::string_view word);

}  // namespace ferrowhistle::vocabulary
