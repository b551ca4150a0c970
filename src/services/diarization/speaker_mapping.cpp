/*
 * Text reaches speakers by two routes that share the clause splitter, the middle-word positions
 * and the block builder. Timestamped segments are matched against turns on the recording's own
 * timeline, and only a segment that overlaps several speakers is cut into clauses. A transcript
 * without timestamps is first treated as one such segment covering the whole recording; when that
 * fails, its clauses are spread over the turns' speech time alone. Both routes refuse a
 * one-speaker result when the turns name two speakers, and nothing is kept between calls.
 */
#include "services/diarization/speaker_mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/log.h"
#include "services/engine/speaker_segments.h"
#include "util/trim.h"
#include "util/words.h"

namespace ferrowhistle::diarization {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::diarization::speaker_mapping"};

bool ends_clause(char c) { return c == '.' || c == '!' || c == '?' || c == ':' || c == ';'; }

// A clause counts as at least one unit, so the divisor in clause_positions cannot be zero, even
// for the single empty clause that blank text yields.
std::uint64_t units_of(std::string_view clause) { return std::max<std::uint64_t>(1, text::split_words(clause).size()); }

// Comparing before subtracting keeps the unsigned result from wrapping when the two lie apart. A
// turn of 1000–2000 against a span of 1500–3000 gives 500.
std::uint64_t overlap(const engine::SpeakerTurn& turn, std::uint64_t start_ms, std::uint64_t end_ms) {
  const std::uint64_t from = std::max(turn.start_ms, start_ms);
  const std::uint64_t to = std::min(turn.end_ms, end_ms);
  return to > from ? to - from : 0;
}

// The first turn holding the point (both ends inclusive), else the only turn, else the nearest
// one (the earliest of equally near turns). The list is not empty.
std::uint32_t speaker_at(const Turns& turns, std::uint64_t point) {
  for (const auto& turn : turns) {
    if (turn.start_ms <= point && point <= turn.end_ms) return turn.speaker;
  }
  if (turns.size() == 1) return turns.front().speaker;
  const engine::SpeakerTurn* nearest = nullptr;
  std::uint64_t nearest_distance = 0;
  for (const auto& turn : turns) {
    const std::uint64_t distance = turn.start_ms > point ? turn.start_ms - point
                                   : point > turn.end_ms ? point - turn.end_ms
                                                         : 0;
    if (nearest == nullptr || distance < nearest_distance) {
      nearest = &turn;
      nearest_distance = distance;
    }
  }
  return nearest->speaker;
}

// Units of each clause, and the position of every clause's middle word along a length:
// length × (2C + u) / (2U), with the division last.
std::vector<std::uint64_t> clause_positions(const std::vector<std::string>& clauses, std::uint64_t length) {
  std::vector<std::uint64_t> units;
  std::uint64_t total = 0;
  for (const auto& clause : clauses) {
    units.push_back(units_of(clause));
    total += units.back();
  }
  std::vector<std::uint64_t> positions;
  std::uint64_t before = 0;
  for (std::uint64_t u : units) {
    // Over 1000 ms, clauses of 3 and 1 words land at 1000 × 3 / 8 = 375 and 1000 × 7 / 8 = 875. 2C
    // + u stays below 2U, so a position is smaller than any non-zero length.
    positions.push_back(length * (2 * before + u) / (2 * total));
    before += u;
  }
  return positions;
}

// Multiplying first keeps the fraction of a second: 24000 samples give 1500 ms. Fewer than 16
// samples give 0.
std::uint64_t samples_to_ms(std::uint64_t sample_count) { return sample_count * 1000 / 16000; }

// Lays the usable turns end to end, so that silence between them takes no share of the text.
std::expected<Blocks, std::string> map_over_speech_time(std::string_view text, const Turns& turns) {
  if (!has_two_speakers(turns)) return std::unexpected("Speaker turn text mapping received fewer than two speakers");
  Turns usable;
  std::uint64_t speech_ms = 0;
  for (const auto& turn : turns) {
    // An inverted turn would wrap the unsigned length added to speech_ms, and an empty one has no
    // room for a clause.
    if (turn.start_ms < turn.end_ms) {
      usable.push_back(turn);
      speech_ms += turn.end_ms - turn.start_ms;
    }
  }
  if (usable.empty()) return std::unexpected("Speaker turn text mapping received no usable turns");

  const std::vector<std::string> clauses = split_into_clauses(text);
  const std::vector<std::uint64_t> positions = clause_positions(clauses, speech_ms);
  Blocks blocks;
  std::size_t cursor = 0;
  std::uint64_t cursor_start = 0;  // where the cursor turn begins on the speech-time axis
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const std::uint64_t position = positions[i];
    auto cursor_end = [&] { return cursor_start + (usable[cursor].end_ms - usable[cursor].start_ms); };
    // Positions do not decrease, so the cursor only moves forward. Turns of 0–1000 and 5000–6000
    // make 2000 ms of speech; two clauses of equal word count sit at 500 and 1500, and the second
    // one moves the cursor to the later turn, which begins at 1000 on this axis.
    while (position >= cursor_end() && cursor + 1 < usable.size()) {
      // cursor_end() reads the current cursor, so the start has to be moved before the cursor is.
      cursor_start = cursor_end();
      ++cursor;
    }
    if (position >= cursor_start && position < cursor_end()) {
      append_to_speaker_block(blocks, usable[cursor].speaker, clauses[i]);
    }
  }
  engine::merge_same_speaker_segments(blocks);
  // Dropping unusable turns, or having too few clauses, can leave one speaker even though the
  // turns named two.
  if (!has_two_speakers(blocks)) return std::unexpected("Speaker turn text mapping produced only one speaker");
  return blocks;
}

}  // namespace

// An empty list gives false: the lambda is then not called, so front() is not reached.
bool has_two_speakers(const Turns& turns) {
  return std::ranges::any_of(turns, [&](const auto& turn) { return turn.speaker != turns.front().speaker; });
}

bool has_two_speakers(const Blocks& blocks) {
  return std::ranges::any_of(blocks, [&](const auto& block) { return block.speaker != blocks.front().speaker; });
}

std::vector<std::string> split_long_clause(std::string_view clause) {
  const auto words = text::split_words(clause);
  if (words.size() <= kClauseWordLimit) return {std::string(clause)};
  std::vector<std::string> pieces;
  // 40 words become pieces of 16, 16 and 8.
  for (std::size_t at = 0; at < words.size(); at += kClauseWordLimit) {
    const auto end = std::min(words.size(), at + kClauseWordLimit);
    pieces.push_back(text::join_words(std::vector<std::string_view>(words.begin() + at, words.begin() + end)));
  }
  return pieces;
}

std::vector<std::string> split_into_clauses(std::string_view text) {
  std::vector<std::string> clauses;
  std::string buffer;
  auto flush = [&] {
    const std::string_view trimmed = text::trim_white_space(buffer);
    if (!trimmed.empty()) {
      for (auto& piece : split_long_clause(trimmed)) clauses.push_back(std::move(piece));
    }
    buffer.clear();
  };
  // Only ASCII marks end a clause, and an ASCII byte never occurs inside a longer UTF-8
  // character, so reading byte by byte keeps every character whole.
  for (char c : text) {
    buffer.push_back(c);
    // A comma after the fifth word is passed over, while one after the sixteenth ends the clause.
    // A longer run without any mark is cut later, inside flush.
    if (ends_clause(c) || (c == ',' && text::split_words(buffer).size() >= kClauseWordLimit)) flush();
  }
  flush();
  // Only blank text leaves no clause here, and it then yields one empty string, so callers can
  // count on an entry.
  if (clauses.empty()) clauses.emplace_back(text::trim_white_space(text));
  return clauses;
}

void append_to_speaker_block(Blocks& blocks, std::uint32_t speaker, std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return;
  if (!blocks.empty() && blocks.back().speaker == speaker) {
    std::string& kept = blocks.back().text;
    if (text::trim_white_space_end(kept).size() == kept.size()) kept.push_back(' ');
    kept += trimmed;
    return;
  }
  blocks.push_back({speaker, std::string(trimmed)});
}

std::optional<std::uint32_t> speaker_for_span(const Turns& turns, std::uint64_t start_ms, std::uint64_t end_ms) {
  if (turns.empty()) return std::nullopt;
  const engine::SpeakerTurn* best = nullptr;
  std::uint64_t best_overlap = 0;
  for (const auto& turn : turns) {
    const std::uint64_t amount = overlap(turn, start_ms, end_ms);
    // The first turn is taken even with no overlap, so best is set once the loop ends.
    if (best == nullptr || amount >= best_overlap) {
      best = &turn;
      best_overlap = amount;
    }
  }
  if (best_overlap > 0) return best->speaker;
  // Working from the difference gives start_ms for a span whose end is not after its start, where
  // a plain subtraction would wrap.
  const std::uint64_t midpoint = start_ms + (end_ms > start_ms ? (end_ms - start_ms) / 2 : 0);
  return speaker_at(turns, midpoint);
}

std::expected<Blocks, std::string> map_segments_to_speakers(const std::vector<engine::TimedSegment>& segments,
                                                            const Turns& turns) {
  Blocks blocks;
  if (!turns.empty()) {
    for (const auto& segment : segments) {
      const std::string_view trimmed = text::trim_white_space(segment.text);
      if (trimmed.empty() || segment.end_ms <= segment.start_ms) continue;
      // Speakers are collected rather than turns, so a segment over two turns of the same speaker
      // stays whole.
      std::set<std::uint32_t> overlapping;
      for (const auto& turn : turns) {
        if (overlap(turn, segment.start_ms, segment.end_ms) > 0) overlapping.insert(turn.speaker);
      }
      const std::vector<std::string> clauses =
          overlapping.size() >= 2 ? split_into_clauses(trimmed) : std::vector<std::string>{};
      if (clauses.size() < 2) {
        // The dereference relies on the outer check, because speaker_for_span gives none only for
        // an empty list.
        append_to_speaker_block(blocks, *speaker_for_span(turns, segment.start_ms, segment.end_ms), trimmed);
        continue;
      }
      const auto positions = clause_positions(clauses, segment.end_ms - segment.start_ms);
      for (std::size_t i = 0; i < clauses.size(); ++i) {
        // Positions count from the segment's start: 375 in a segment starting at 4000 is looked up
        // at 4375.
        append_to_speaker_block(blocks, speaker_at(turns, segment.start_ms + positions[i]), clauses[i]);
      }
    }
  }
  if (blocks.empty()) {
    return std::unexpected(fmt::format(
        "Timestamped transcript returned {} segments, but none could be mapped to speakers", segments.size()));
  }
  // One speaker in the blocks is accepted when the turns themselves hold only one.
  if (has_two_speakers(turns) && !has_two_speakers(blocks)) {
    return std::unexpected(fmt::format(
        "Timestamped transcript mapped to only one speaker despite {} detected speaker turns", turns.size()));
  }
  kLog.info("Speaker labels mapped from {} timestamped transcript segments into {} speaker blocks", segments.size(),
            blocks.size());
  return blocks;
}

std::expected<Blocks, std::string> map_transcript_to_speaker_turns(std::string_view text, std::uint64_t sample_count,
                                                                   const Turns& turns) {
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return std::unexpected("Full transcript mapping received no text");
  // A recording that rounds to 0 ms makes an empty segment, which the mapping skips and reports as
  // an error, leading to the speech-time route below.
  const std::vector<engine::TimedSegment> whole{{std::string(trimmed), 0, samples_to_ms(sample_count)}};
  auto timeline = map_segments_to_speakers(whole, turns);
  if (timeline) return timeline;
  kLog.warn("Full-transcript timestamp mapping failed; mapping transcript across detected speaker turns: {}",
            timeline.error());
  return map_over_speech_time(trimmed, turns);
}

}  // namespace ferrowhistle::diarization
