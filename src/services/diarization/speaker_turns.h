#pragma once
// Clean-up of the worker's speaker turns before anything maps text onto them.
#include <cstdint>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

inline constexpr std::uint64_t kShortestTurnMs = 300;
inline constexpr std::uint64_t kLargestMergedGapMs = 350;

// Drops speaker 0 and turns shorter than 300 ms, sorts stably by start then end, and joins a turn
// to the previous one of the same speaker when the gap between them is 350 ms or less.
std::vector<engine::SpeakerTurn> normalize_speaker_turns(std::vector<engine::SpeakerTurn> turns);

}  // namespace ferrowhistle::diarization
