#pragma once
// Laying out a labelled transcript: neighbouring turns of one speaker become one segment, and the
// segments become "Speaker N:" blocks. Kept beside the segment type so that the speaker-label
// area can merge without depending on the clean-up passes.
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::engine {

// What a result carries when speaker labels were asked for and could not be made.
inline constexpr std::string_view kSpeakerLabelFailureWarning =
    "Speaker labels could not be added for this recording. Your transcript is still available.";

// A new copy of kSpeakerLabelFailureWarning.
std::string speaker_label_failure_warning();

// In place: every text trimmed, empty ones dropped, and a segment whose speaker is the one of the
// segment kept before it appended to that one after a single space.
void merge_same_speaker_segments(std::vector<SpeakerSegment>& segments);

// "Speaker {n}:\n{text}" for each segment with text, blocks separated by a blank line.
std::string join_speaker_segments(const std::vector<SpeakerSegment>& segments);

}  // namespace ferrowhistle::engine
