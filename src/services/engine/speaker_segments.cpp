/*
 * Merges neighbouring segments of one speaker and lays segments out as labelled blocks. Both
 * operations trim each text and skip blank ones, so the layout also works on a list that was never
 * merged.
 */
#include "services/engine/speaker_segments.h"

#include <fmt/format.h>

#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::engine {

std::string speaker_label_failure_warning() { return std::string(kSpeakerLabelFailureWarning); }

void merge_same_speaker_segments(std::vector<SpeakerSegment>& segments) {
  std::vector<SpeakerSegment> merged;
  merged.reserve(segments.size());
  for (SpeakerSegment& segment : segments) {
    const std::string_view trimmed = text::trim_white_space(segment.text);
    // Skipped before speakers are compared, so a blank turn of speaker 2 between two turns of
    // speaker 1 does not keep those two apart.
    if (trimmed.empty()) continue;
    if (merged.empty() || merged.back().speaker != segment.speaker) {
      merged.push_back({segment.speaker, std::string(trimmed)});
      continue;
    }
    std::string& joined = merged.back().text;
    if (!utf8::char_before_is(joined, joined.size(), text::is_white_space)) joined += ' ';
    joined += trimmed;
  }
  segments = std::move(merged);
}

std::string join_speaker_segments(const std::vector<SpeakerSegment>& segments) {
  std::string joined;
  for (const SpeakerSegment& segment : segments) {
    const std::string_view trimmed = text::trim_white_space(segment.text);
    if (trimmed.empty()) continue;
    // Put before every block but the first, so the result never ends in a blank line.
    if (!joined.empty()) joined += "\n\n";
    joined += fmt::format("Speaker {}:\n{}", segment.speaker, trimmed);
  }
  return joined;
}

}  // namespace ferrowhistle::engine
