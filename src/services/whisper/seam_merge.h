#pragma once
// Joining the texts of overlapping windows. The 5 s that two windows share are usually
// recognised twice; the join finds the repeated words and keeps them once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::whisper {

// Words are compared by their letters and digits, lowercased: "Claim," matches "claim".
std::u32string seam_word_key(std::string_view word);

struct SeamJoin {
  std::string text;
  std::size_t dropped = 0;  // words left out at the seam
};

// The text so far followed by the next window's text. Two non-empty texts are rebuilt from their
// words with single spaces.
SeamJoin join_at_seam(std::string_view before, std::string_view after);

// The window texts, in window order, joined seam by seam.
std::string merge_chunk_seam(const std::vector<std::string>& texts);

}  // namespace ferrowhistle::whisper
