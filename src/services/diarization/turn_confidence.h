#pragma once
// Merging speaker turns of long recordings across clear silences, and judging whether the turns
// separate speakers well enough to label a transcript. Pure functions of their inputs; lengths
// are sample counts at 16 kHz.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

// Above this many samples (90 s) a recording is long.
inline constexpr std::uint64_t kLongRecordingSamples = 1'440'000;
// A gap between turns longer than this is a clear silence.
inline constexpr std::uint64_t kLongestUnclearGapMs = 2'499;

struct SpeakerTurnStats {
  std::uint64_t audio_ms = 0;
  std::uint64_t speakers = 0;
  std::uint64_t turns = 0;
  std::uint64_t changes = 0;  // neighbouring turns whose speakers differ
  // The speaker with the least speaking time.
  std::uint64_t minority_ms = 0;
  std::uint64_t minority_turns = 0;
  std::uint64_t minority_percent = 0;  // of all speaking time, rounded down
};

inline bool is_long_recording(std::uint64_t sample_count) { return sample_count > kLongRecordingSamples; }

SpeakerTurnStats speaker_turn_stats(std::uint64_t sample_count, const std::vector<engine::SpeakerTurn>& turns);

// For long recordings with at least three clear gaps: one turn per stretch between clear gaps,
// won by the speaker who talks longest in it, unless that hides the second speaker. Otherwise a
// copy of the input.
std::vector<engine::SpeakerTurn> smooth_speaker_turns(std::uint64_t sample_count,
                                                      const std::vector<engine::SpeakerTurn>& turns);

// Why the turns cannot be trusted, or none when they can.
std::optional<std::string> check_speaker_label_confidence(std::uint64_t sample_count,
                                                          const std::vector<engine::SpeakerTurn>& turns);

// Why one speaker seems to own nearly every turn; none for fewer than six turns.
std::optional<std::string> dominant_speaker_reason(const std::vector<engine::SpeakerTurn>& turns);

// Long recordings in which a second speaker holds at least 3 s and the speaker changes at least
// once are labelled even when the confidence check objects.
bool long_recording_override_applies(const SpeakerTurnStats& stats);

}  // namespace ferrowhistle::diarization
