// Clauses, speaker blocks and the mapping of recognised text onto speaker turns.
#include "services/diarization/speaker_mapping.h"

#include <gtest/gtest.h>

#include "block_text.h"
#include "support/log_capture.h"

namespace ferrowhistle::diarization {
namespace {

using engine::TimedSegment;
using Strings = std::vector<std::string>;

// Checks how recognised text gets its speaker labels: text is cut into clauses, a time span is
// given a speaker, and neighbouring pieces of one speaker are joined into blocks. The two mappers
// tested last bring these steps together and return either blocks or an error message. Blocks are
// flattened to text such as "1[Hello.]2[World.]", so both outcomes fit one expected column. The
// helper here builds text of an exact word count for the rows about length limits.
std::string words(int count, const char* word = "w") {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i == 0 ? "" : " ") + std::string(word);
  return out;
}

// A comma cuts once 16 words stand before it, while a full stop cuts even with no space after it,
// as in "3.5". Text without marks is cut by count, so 40 words give 16 + 16 + 8. Blank text still
// yields one empty string, not an empty list.
TEST(SplitIntoClauses, Table) {
  const struct {
    const char* what;
    std::string text;
    Strings want;
  } cases[] = {
      {"marks end clauses, the rest is one too",
       "It rained. Did it?  then we left",
       {"It rained.", "Did it?", "then we left"}},
      {"colon and semicolon", "a: b; c!", {"a:", "b;", "c!"}},
      {"comma after 15 words stays", words(15) + ", x", {words(15) + ", x"}},
      {"comma after 16 words cuts", words(16) + ", x", {words(16) + ",", "x"}},
      {"a decimal point cuts", "it was 3.5 metres", {"it was 3.", "5 metres"}},
      {"non-ASCII punctuation never cuts",
       "one\xE3\x80\x82two\xEF\xBC\x9F three",
       {"one\xE3\x80\x82two\xEF\xBC\x9F three"}},
      {"40 words make 16, 16 and 8", words(40), {words(16), words(16), words(8)}},
      {"a lone full stop", " . ", {"."}},
      {"blank text gives itself trimmed", "   ", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_into_clauses(c.text), c.want) << c.what;
}

TEST(SplitLongClause, KeepsShortClausesWhole) {
  // The double space and the tab come back untouched: a clause within the limit is not rebuilt
  // from its words.
  EXPECT_EQ(split_long_clause("a  b\tc"), Strings{"a  b\tc"});
  EXPECT_EQ(split_long_clause(words(17)), (Strings{words(16), "w"}));
}

TEST(AppendToSpeakerBlock, JoinsSameSpeakerOnce) {
  Blocks blocks;
  append_to_speaker_block(blocks, 2, " hello ");
  append_to_speaker_block(blocks, 2, "there");
  append_to_speaker_block(blocks, 2, " \n ");
  EXPECT_EQ(blocks_text(blocks), "2[hello there]");
  // The block now ends in a space of its own, and the next append must not add a second one.
  blocks.back().text += " ";
  append_to_speaker_block(blocks, 2, "again");
  append_to_speaker_block(blocks, 1, "next");
  EXPECT_EQ(blocks_text(blocks), "2[hello there again]1[next]");
}

// Ties resolve in opposite directions. The span 1000 to 3000 overlaps both turns by 1,000 ms and
// goes to the later one, while the point 2000, lying 1,000 ms from either turn, goes to the
// earlier. Without any overlap the nearest turn wins, however far away it is.
TEST(SpeakerForSpan, Table) {
  const Turns two{{0, 2000, 1}, {2000, 4000, 2}};
  const struct {
    const char* what;
    Turns turns;
    std::uint64_t start, end;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"no turns", {}, 0, 100, std::nullopt},
      {"largest overlap", two, 1000, 2500, 1},
      {"equal overlap goes to the later turn", two, 1000, 3000, 2},
      {"an empty span takes the turn holding it", {{0, 9000, 1}, {9000, 12000, 2}}, 10000, 10000, 2},
      {"midpoint on a shared boundary goes to the earlier turn", two, 2000, 2000, 1},
      {"a single turn far away", {{0, 100, 3}}, 5000, 6000, 3},
      {"nearest turn", {{0, 100, 1}, {5000, 6000, 2}}, 4000, 4100, 2},
      {"equally near: the earlier", {{0, 1000, 1}, {3000, 4000, 2}}, 2000, 2000, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(speaker_for_span(c.turns, c.start, c.end), c.want) << c.what;
}

// In the skipping row, "x" at 10000 lies past both turns, and a nearest-turn lookup would give it
// to speaker 2 ahead of "a."; dropping zero-length segments keeps it out. Text that all lands on
// one speaker is an error, not a single block.
TEST(MapSegmentsToSpeakers, Table) {
  const Turns two{{0, 2000, 1}, {2000, 4000, 2}};
  const struct {
    const char* what;
    std::vector<TimedSegment> segments;
    Turns turns;
    std::string want;  // blocks, or the error
  } cases[] = {
      {"clauses placed by their middle word", {{"Hello. World.", 0, 4000}}, two, "1[Hello.]2[World.]"},
      {"whole segments by overlap, same speaker joined",
       {{" a ", 0, 900}, {"b", 1000, 1900}, {"c", 2100, 3900}},
       two,
       "1[a b]2[c]"},
      {"a clause time on a boundary goes to the earlier turn",
       {{"One. Two three.", 0, 4000}},
       {{0, 1000, 1}, {1000, 4000, 2}},
       "1[One.]2[Two three.]"},
      {"zero-length and blank segments skipped",
       {{"x", 10000, 10000}, {"  ", 0, 100}, {"a. b.", 0, 4000}},
       two,
       "1[a.]2[b.]"},
      {"no turns",
       {{"a", 0, 10}, {"b", 10, 20}},
       {},
       "Timestamped transcript returned 2 segments, but none could be mapped to speakers"},
      {"everything on speaker 1",
       {{"a", 0, 1000}},
       two,
       "Timestamped transcript mapped to only one speaker despite 2 detected speaker turns"},
  };
  for (const auto& c : cases) {
    const auto got = map_segments_to_speakers(c.segments, c.turns);
    EXPECT_EQ(got ? blocks_text(*got) : got.error(), c.want) << c.what;
  }
}

TEST(MapSegmentsToSpeakers, LogsWhatItMapped) {
  testing::LogCapture log;
  ASSERT_TRUE(map_segments_to_speakers({{"Hello. World.", 0, 4000}}, {{0, 2000, 1}, {2000, 4000, 2}}));
  EXPECT_TRUE(log.contains(spdlog::level::info,
                           "Speaker labels mapped from 1 timestamped transcript segments into 2 speaker blocks"));
}

// The one-speaker row has a turn that is also empty, yet the message is about the speaker count,
// so that check comes before the one for usable turns.
TEST(MapTranscriptToSpeakerTurns, Table) {
  const struct {
    const char* what;
    std::string text;
    // At 16 samples per millisecond, 64000 samples are 4,000 ms, which is where the second turn
    // ends.
    std::uint64_t samples;
    Turns turns;
    std::string want;
  } cases[] = {
      {"blank text", "  ", 64000, {{0, 2000, 1}, {2000, 4000, 2}}, "Full transcript mapping received no text"},
      {"timeline attempt", "Hello. World.", 64000, {{0, 2000, 1}, {2000, 4000, 2}}, "1[Hello.]2[World.]"},
      {"one clause over two speakers",
       "Only this",
       64000,
       {{0, 2000, 1}, {2000, 4000, 2}},
       "Speaker turn text mapping produced only one speaker"},
      {"one speaker", "a. b.", 0, {{0, 0, 1}}, "Speaker turn text mapping received fewer than two speakers"},
      {"no usable turns", "a. b.", 0, {{5, 5, 1}, {7, 7, 2}}, "Speaker turn text mapping received no usable turns"},
  };
  for (const auto& c : cases) {
    const auto got = map_transcript_to_speaker_turns(c.text, c.samples, c.turns);
    EXPECT_EQ(got ? blocks_text(*got) : got.error(), c.want) << c.what;
  }
}

TEST(MapTranscriptToSpeakerTurns, SpeechTimeAxisSkipsSilence) {
  // Axis of 2,000 ms: the clauses sit at 500 and 1,500 and belong to speakers 1 and 2, although on
  // the recording's own timeline (0 to 20 s) both would fall near speaker 2's turn or past it.
  testing::LogCapture log;
  const Turns turns{{0, 1000, 1}, {5000, 6000, 2}};
  const auto got = map_transcript_to_speaker_turns("One. Two.", 16 * 20000, turns);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(blocks_text(*got), "1[One.]2[Two.]");
  // The blocks alone would not show which route produced them; the single warning proves that the
  // recording's timeline was tried first and given up.
  EXPECT_EQ(log.count_containing("Full-transcript timestamp mapping failed; mapping transcript across detected "
                                 "speaker turns: Timestamped transcript mapped to only one speaker"),
            1u);
}

}  // namespace
}  // namespace ferrowhistle::diarization
