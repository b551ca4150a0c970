#pragma once
// What a recognition pass reads back from the library, and the speaker numbering built from the
// speaker-turn marks. Kept apart from the library calls so the rules can be checked directly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"
#include "services/engine/window_text.h"

namespace ferrowhistle::whisper {

struct DecodedSegment {
  std::string text;                // valid UTF-8, trimmed; may be empty
  std::uint64_t start_ms = 0;      // within [0, audio length]
  std::uint64_t end_ms = 0;        // within [0, audio length]
  bool speaker_turn_next = false;  // the speaker changes after this segment
  int tokens = 0;
  int text_tokens = 0;  // of them, the tokens of text (not timestamps or other special tokens)
};

// Library time (hundredths of a second) in milliseconds, negatives as 0 and never past the audio.
std::uint64_t segment_time_ms(std::int64_t centiseconds, std::uint64_t audio_ms);

// The non-empty texts joined with one space.
std::string join_segment_texts(const std::vector<DecodedSegment>& segments);

// The times of the words of `text`, a text made from these segments (joined, then filtered): each
// segment's time is shared among its words by their characters, and each word of `text` takes the
// time of the segment word it matches, in order; a word the filters changed takes the time of the
// segment word where the matching stands. Empty when the segments hold no words.
std::vector<engine::WordTime> word_times_of(std::string_view text, const std::vector<DecodedSegment>& segments);

// Timed turns numbered 1 and 2 by the turn marks; turns without length are dropped, neighbours of
// one speaker merged.
std::vector<engine::SpeakerTurn> speaker_turns(const std::vector<DecodedSegment>& segments);

std::uint32_t highest_speaker(const std::vector<engine::SpeakerTurn>& turns);

}  // namespace ferrowhistle::whisper
