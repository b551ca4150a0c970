#pragma once
// The clean-up of a labelled transcript: each speaker turn through its own version of the chain,
// then neighbouring turns of one speaker merged.
#include <optional>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/cleanup/postprocess.h"
#include "services/engine/speaker_segments.h"

namespace ferrowhistle::cleanup {

class CleanupCaches;

using engine::SpeakerSegment;

inline constexpr std::string_view kSegmentRunLabel = "stop_recording_and_transcribe_segments";

// Cleans every segment's text and merges the list in place. Never fails.
void postprocess_speaker_segments(std::vector<SpeakerSegment>& segments, CleanupCaches& caches,
                                  const DatabaseSlot& database, std::optional<std::string_view> edition,
                                  const PostprocessOptions& options, bool spoken_commands);
void postprocess_speaker_segments(std::vector<SpeakerSegment>& segments, CleanupCaches& caches,
                                  const DatabaseSlot& database, std::optional<std::string_view> edition,
                                  const PostprocessOptions& options, bool spoken_commands,
                                  const expander::PlaceholderSources& sources);

// The last tidy of one segment: trimmed, punctuation cleaned without the English rules, and a
// closing comma, colon or semicolon (or none after a letter or digit) made a full stop.
std::string tidy_segment_end(std::string_view text);

}  // namespace ferrowhistle::cleanup
