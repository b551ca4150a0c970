#pragma once
// How words sound: a Metaphone-like key with vowels reduced to classes, a cheap signature of a key
// that bounds the distance from below, and a weighted distance between keys.
//
// Key codes: A E I O U (vowel classes); b d f g h k l m n p r s t v w (consonants); y (initial y
// before a vowel); j ("dg" before e/i/y); J (j, soft g); S ("sh", "ti" before o/a); T ("th").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::vocabulary {

// Eight saturating 8-bit counts of code classes, byte 0 least significant:
// 0 b p | 1 T d f t v | 2 J S g k s | 3 m n | 4 l | 5 r | 6 vowel classes | 7 the rest (h j w y).
using PhoneticSignature = std::uint64_t;

// Empty when the word has no ASCII letter.
std::string phonetic_key(std::string_view word);
PhoneticSignature phonetic_signature(std::string_view key);
// A lower bound of phonetic_distance between the keys the signatures came from.
float signature_lower_bound(PhoneticSignature x, PhoneticSignature y);
// Weighted edit distance of two keys; none when it exceeds the bound.
std::optional<float> phonetic_distance(std::string_view a, std::string_view b, float bound);

}  // namespace ferrowhistle::vocabulary
