#include "services/whisper/decoded_segments.h"

#include <algorithm>

namespace ferrowhistle::whisper {
namespace {

std::uint32_t other_speaker(std::uint32_t speaker) { return speaker == 1 ? 2 : 1; }

// Calls visit(index, speaker) for every segment with text, switching the speaker when the
// segment just before it (empty or not) carries the turn mark.
template <class Visit>
void walk_speakers(const std::vector<DecodedSegment>& segments, Visit visit) {
  std::uint32_t speaker = 1;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].text.empty()) continue;
    if (i > 0 && segments[i - 1].speaker_turn_next) speaker = other_speaker(speaker);
    visit(i, speaker);
  }
}

}  // namespace

std::uint64_t segment_time_ms(std::int64_t centiseconds, std::uint64_t audio_ms) {
  if (centiseconds <= 0) return 0;
  return std::min(static_cast<std::uint64_t>(centiseconds) * 10, audio_ms);
}

std::string join_segment_texts(const std::vector<DecodedSegment>& segments) {
  std::string text;
  for (const DecodedSegment& segment : segments) {
    if (segment.text.empty()) continue;
    if (!text.empty()) text += ' ';
    text += segment.text;
  }
  return text;
}

std::vector<engine::SpeakerTurn> speaker_turns(const std::vector<DecodedSegment>& segments) {
  std::vector<engine::SpeakerTurn> merged;
  walk_speakers(segments, [&](std::size_t i, std::uint32_t speaker) {
    const DecodedSegment& segment = segments[i];
    if (segment.end_ms <= segment.start_ms) return;
    if (!merged.empty() && merged.back().speaker == speaker) {
      merged.back().end_ms = std::max(merged.back().end_ms, segment.end_ms);
    } else {
      merged.push_back({segment.start_ms, segment.end_ms, speaker});
    }
  });
  return merged;
}

std::uint32_t highest_speaker(const std::vector<engine::SpeakerTurn>& turns) {
  std::uint32_t highest = 0;
  for (const auto& turn : turns) highest = std::max(highest, turn.speaker);
  return highest;
}

}  // namespace ferrowhistle::whisper
