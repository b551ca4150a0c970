#pragma once
// Spreading recognised text over speaker turns. Plain logic: no engine, file or lock.
// Times are milliseconds from the start of the recording; audio is 16 kHz mono.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

using Blocks = std::vector<engine::SpeakerSegment>;
using Turns = std::vector<engine::SpeakerTurn>;

inline constexpr std::size_t kClauseWordLimit = 16;

// Whether scanning in order finds two different speaker numbers.
bool has_two_speakers(const Turns& turns);
bool has_two_speakers(const Blocks& blocks);

// Clauses end after . ! ? : ; and after a comma once the clause holds 16 words; long clauses are
// cut into runs of 16 words. Never empty: a text without clauses gives itself, trimmed.
std::vector<std::string> split_into_clauses(std::string_view text);
// The clause itself with at most 16 words, else its runs of 16 words joined by single spaces.
std::vector<std::string> split_long_clause(std::string_view clause);

// Adds the trimmed text under the speaker, joining it to the last block when that is the same
// speaker; blank text changes nothing.
void append_to_speaker_block(Blocks& blocks, std::uint32_t speaker, std::string_view text);

// The speaker of the turn that overlaps the span most (the later one on a tie), else of the turn
// holding its midpoint, else of the nearest turn; none for an empty list.
std::optional<std::uint32_t> speaker_for_span(const Turns& turns, std::uint64_t start_ms, std::uint64_t end_ms);

// Blocks in segment order; a segment over turns of several speakers is cut into clauses placed
// by their middle word. Fails when nothing maps or everything lands on one speaker.
std::expected<Blocks, std::string> map_segments_to_speakers(const std::vector<engine::TimedSegment>& segments,
                                                            const Turns& turns);

// A plain transcript over the turns: first along the whole recording's timeline, then along the
// turns' speech time only (silence between turns takes no share of the text).
std::expected<Blocks, std::string> map_transcript_to_speaker_turns(std::string_view text, std::uint64_t sample_count,
                                                                   const Turns& turns);

}  // namespace ferrowhistle::diarization
