#pragma once
// Joining the texts of overlapping windows. The 5 s that two windows share are usually
// recognised twice; the join finds the repeated words there and keeps them once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/window_text.h"

namespace ferrowhistle::whisper {

// Words are compared by their letters and digits, lowercased: "Claim," matches "claim".
std::u32string seam_word_key(std::string_view word);

struct SeamJoin {
  std::string text;
  std::size_t dropped = 0;  // words left out at the seam
};

// The text so far followed by the next window's text, by their words alone. Two non-empty texts
// are rebuilt from their words with single spaces.
SeamJoin join_at_seam(std::string_view before, std::string_view after);

// How far from the seconds two windows share a word may lie and still count as heard there: the
// word times are the decoder's, shared out over each segment.
inline constexpr std::uint64_t kSeamTimeSlackMs = 1000;

// One window's text and where the window lies in the recording (milliseconds from its start).
struct SeamWindow {
  engine::WindowText text;  // its word times from the window's start
  std::uint64_t begin_ms = 0;
  std::uint64_t end_ms = 0;
};

// The window texts, in window order, joined seam by seam. Where the word times of both sides are
// known, only words inside the seconds the two windows share are left out, so that a phrase said
// again outside them stays; otherwise the words alone decide.
std::string merge_chunk_seam(const std::vector<SeamWindow>& windows);

}  // namespace ferrowhistle::whisper
