/*
 * Filters the raw turns, sorts them, then merges in a single pass that relies on that order and
 * looks only at the last kept turn.
 */
#include "services/diarization/speaker_turns.h"

#include <algorithm>

namespace ferrowhistle::diarization {

std::vector<engine::SpeakerTurn> normalize_speaker_turns(std::vector<engine::SpeakerTurn> turns) {
  std::erase_if(turns, [](const engine::SpeakerTurn& turn) {
    return turn.speaker == 0 || turn.end_ms <= turn.start_ms || turn.end_ms - turn.start_ms < kShortestTurnMs;
  });
  std::ranges::stable_sort(turns, [](const engine::SpeakerTurn& a, const engine::SpeakerTurn& b) {
    return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.end_ms < b.end_ms;
  });
  std::vector<engine::SpeakerTurn> merged;
  for (const engine::SpeakerTurn& turn : turns) {
    // After a turn of 1000–2000, one starting at 2350 is joined and one at 2351 is not. A kept
    // turn of another speaker in between prevents joining.
    if (!merged.empty() && merged.back().speaker == turn.speaker &&
        turn.start_ms <= merged.back().end_ms + kLargestMergedGapMs) {
      merged.back().end_ms = std::max(merged.back().end_ms, turn.end_ms);
    } else {
      merged.push_back(turn);
    }
  }
  return merged;
}

}  // namespace ferrowhistle::diarization
