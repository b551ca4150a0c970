/*
 * Turns the segments of one recognition pass into what its callers need: joined text, a time for
 * each word and numbered speaker turns. Nothing is kept between calls. For word times, each
 * segment's span is first shared among its own words, then the words of the filtered text are
 * matched against that list from left to right. For turns, the walk over the segments settles the
 * speaker, and timing decides what is kept or merged. Segments with empty text add nothing to the
 * results, though the turn mark on one still counts.
 */
#include "services/whisper/decoded_segments.h"

#include <algorithm>

#include "services/whisper/seam_merge.h"
#include "util/words.h"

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

// A segment word that a filtered word further on may still match.
constexpr std::size_t kWordTimeLookAhead = 8;

struct SegmentWord {
  std::u32string key;
  engine::WordTime time;
};

// Each segment's time shared among its words by their characters (a space between two words
// counts as one).
std::vector<SegmentWord> segment_words(const std::vector<DecodedSegment>& segments) {
  // Sizes are UTF-8 bytes. "ab cde" over 0 to 600 ms counts 2 + 1 + 3 = 6, so "ab" gets 0 to 200
  // and "cde" 300 to 600; the space keeps the 100 ms between. A segment whose end is not after its
  // start has span 0, and its words all get the start time.
  std::vector<SegmentWord> words;
  for (const DecodedSegment& segment : segments) {
    const std::vector<std::string_view> split = text::split_words(segment.text);
    if (split.empty()) continue;
    std::size_t characters = split.size() - 1;
    for (const std::string_view word : split) characters += word.size();
    const std::uint64_t span = segment.end_ms > segment.start_ms ? segment.end_ms - segment.start_ms : 0;
    std::size_t at = 0;
    for (const std::string_view word : split) {
      const std::uint64_t start = segment.start_ms + span * at / characters;
      at += word.size();
      words.push_back({seam_word_key(word), {start, segment.start_ms + span * at / characters}});
      ++at;
    }
  }
  return words;
}

}  // namespace

std::vector<engine::WordTime> word_times_of(std::string_view text, const std::vector<DecodedSegment>& segments) {
  const std::vector<SegmentWord> heard = segment_words(segments);
  if (heard.empty()) return {};
  std::vector<engine::WordTime> times;
  std::size_t next = 0;  // the first segment word not matched yet
  for (const std::string_view word : text::split_words(text)) {
    const std::u32string key = seam_word_key(word);
    // The limit keeps one changed word from matching a far later repeat and dragging all following
    // words with it. Once every segment word is used, end equals next and the search finds
    // nothing.
    const std::size_t end = std::min(heard.size(), next + kWordTimeLookAhead);
    std::size_t found = next;
    while (found < end && heard[found].key != key) ++found;
    if (found < end) {
      times.push_back(heard[found].time);
      next = found + 1;
    } else {
      // next stays where it is, so the next word can still match here. With segment words a, b, c
      // and the text "a x c", x takes the time of b and c still finds its own. Past the end, the
      // last segment word's time is used.
      times.push_back(heard[std::min(next, heard.size() - 1)].time);
    }
  }
  return times;
}

std::uint64_t segment_time_ms(std::int64_t centiseconds, std::uint64_t audio_ms) {
  if (centiseconds <= 0) return 0;
  // The early return matters for the cast, which would turn a negative time into a huge one. 250
  // becomes 2500 ms, or 2300 when the audio is only 2300 ms long.
  return std::min(static_cast<std::uint64_t>(centiseconds) * 10, audio_ms);
}

std::string join_segment_texts(const std::vector<DecodedSegment>& segments) {
  std::string text;
  for (const DecodedSegment& segment : segments) {
    if (segment.text.empty()) continue;
    // Testing the text built so far, not the index, keeps empty segments at the front from leaving
    // a leading space.
    if (!text.empty()) text += ' ';
    text += segment.text;
  }
  return text;
}

std::vector<engine::SpeakerTurn> speaker_turns(const std::vector<DecodedSegment>& segments) {
  std::vector<engine::SpeakerTurn> merged;
  walk_speakers(segments, [&](std::size_t i, std::uint32_t speaker) {
    const DecodedSegment& segment = segments[i];
    // The speaker was already switched before this call, so dropping a segment without length does
    // not lose the change of speaker in front of it.
    if (segment.end_ms <= segment.start_ms) return;
    if (!merged.empty() && merged.back().speaker == speaker) {
      // The larger end is kept, so a segment that ends earlier than the one before cannot shorten
      // the turn.
      merged.back().end_ms = std::max(merged.back().end_ms, segment.end_ms);
    } else {
      merged.push_back({segment.start_ms, segment.end_ms, speaker});
    }
  });
  return merged;
}

std::uint32_t highest_speaker(const std::vector<engine::SpeakerTurn>& turns) {
  // 0 is the answer for no turns, since speaker numbers start at 1.
  std::uint32_t highest = 0;
  for (const auto& turn : turns) highest = std::max(highest, turn.speaker);
  return highest;
}

}  // namespace ferrowhistle::whisper
