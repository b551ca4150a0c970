// The rules a pass applies around the library call: thread counts, language, error texts,
// segment times and the speaker numbering from turn marks.
#include <gtest/gtest.h>

#include "services/whisper/decoded_segments.h"
#include "services/whisper/pass_settings.h"

namespace ferrowhistle::whisper {
namespace {

// Checks small functions by value, without loading a model: what a pass is given before the
// library call (threads, language) and what is made of its outcome (error texts, clamped times,
// joined text, word times, speaker turns). The segment tests build their input with seg() and
// share no state. Speaker turns depend on the order of the segments, since a mark on one acts on
// the one after it.
TEST(PassSettingsTest, ThreadCountsNeverDropBelowOne) {
  struct Case {
    unsigned processors;
    ThreadShare share;
    int threads;
  };
  // Half rounds down, so 7 gives 3. One processor gives 0 for both AllButOne and Half before the
  // floor of 1 applies, and a count of 0 is raised to 1 too.
  const std::vector<Case> cases = {
      {8, ThreadShare::All, 8},  {8, ThreadShare::AllButOne, 7}, {8, ThreadShare::Half, 4},
      {7, ThreadShare::Half, 3}, {1, ThreadShare::AllButOne, 1}, {1, ThreadShare::Half, 1},
      {0, ThreadShare::All, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(pass_thread_count(c.processors, c.share), c.threads) << c.processors;
  EXPECT_GE(recognition_processor_count(), 1u);
}

TEST(PassSettingsTest, LanguageRule) {
  EXPECT_EQ(pass_language(true, "de"), "de");
  EXPECT_EQ(pass_language(true, ""), "auto");
  // The ideographic space counts as blank as well, so trimming only ASCII whitespace would fail
  // here.
  EXPECT_EQ(pass_language(true, " \t\u3000"), "auto");
  EXPECT_EQ(pass_language(true, "auto"), "auto");
  // With false as the first argument the setting is ignored: even "de" gives "en".
  EXPECT_EQ(pass_language(false, "de"), "en");
  EXPECT_EQ(pass_language(false, ""), "en");
}

TEST(PassSettingsTest, LibraryFailureTexts) {
  EXPECT_EQ(whisper_failure_text(-1), "Failed to calculate the spectrogram for some reason.");
  EXPECT_EQ(whisper_failure_text(7), "Failed to run the encoder.");
  EXPECT_EQ(whisper_failure_text(8), "Failed to run the decoder.");
  // A code without a text of its own falls back to the generic one, which carries the number.
  EXPECT_EQ(whisper_failure_text(-6), "Generic whisper error. Varies depending on the function. Error code: -6");
}

TEST(DecodedSegmentsTest, TimesAreClampedIntoTheAudio) {
  EXPECT_EQ(segment_time_ms(-100726, 5000), 0u);
  EXPECT_EQ(segment_time_ms(0, 5000), 0u);
  // The library counts in steps of 10 ms, so 123 becomes 1230. Thus 3000 would be 30000 ms and is
  // cut to the audio's 5000, and a negative time becomes 0 rather than wrapping in the unsigned
  // result.
  EXPECT_EQ(segment_time_ms(123, 5000), 1230u);
  EXPECT_EQ(segment_time_ms(3000, 5000), 5000u) << "the library may report an end past the audio";
}

DecodedSegment seg(std::string text, std::uint64_t start, std::uint64_t end, bool turn_next = false) {
  return {std::move(text), start, end, turn_next, 1};
}

TEST(DecodedSegmentsTest, TextsJoinWithOneSpaceAndSkipEmptyOnes) {
  EXPECT_EQ(join_segment_texts({seg("one", 0, 1), seg("", 1, 2), seg("two", 2, 3)}), "one two");
  EXPECT_EQ(join_segment_texts({seg("", 0, 1)}), "");
  EXPECT_EQ(join_segment_texts({}), "");
}

// Each word gets its share of its segment's time by its characters; the words of the filtered text
// take the times of the words they came from, and a word the filters rewrote the time where it stands.
TEST(DecodedSegmentsTest, WordTimesShareEachSegmentsTimeAmongItsWords) {
  using engine::WordTime;
  // The times are chosen to give 100 ms per character, spaces included: "roof leak" has 9
  // characters in 900 ms, so roof takes 1000-1400, the space 100 ms, and leak 1500-1900. The 17
  // characters of the third segment share 1700 ms in the same way.
  const std::vector<DecodedSegment> segments = {seg("roof leak", 1000, 1900), seg("", 1900, 2000),
                                                seg("hail damage noted", 5000, 6700)};
  const WordTime roof{1000, 1400}, leak{1500, 1900}, hail{5000, 5400}, damage{5500, 6100}, noted{6200, 6700};
  const struct {
    const char* label;
    std::string text;
    std::vector<WordTime> times;
  } cases[] = {
      {"the joined text", "roof leak hail damage noted", {roof, leak, hail, damage, noted}},
      {"punctuation and case do not matter", "Roof leak. Hail damage, noted.", {roof, leak, hail, damage, noted}},
      {"a word left out", "roof hail damage noted", {roof, hail, damage, noted}},
      {"a word rewritten", "roof leak hale damage noted", {roof, leak, hail, damage, noted}},
      {"a word added at the end", "roof leak hail damage noted today", {roof, leak, hail, damage, noted, noted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(word_times_of(c.text, segments), c.times);
  }
  EXPECT_TRUE(word_times_of("roof", {seg("", 0, 1000)}).empty()) << "no words heard: no times";
}

TEST(DecodedSegmentsTest, SpeakerNumberingFollowsTheMarkOfTheSegmentBefore) {
  // Marks on segments 0 and 1: speakers 1, 2, 1.
  auto turns = speaker_turns({seg("a", 0, 10, true), seg("b", 10, 20, true), seg("c", 20, 30)});
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0].speaker, 1u);
  EXPECT_EQ(turns[1].speaker, 2u);
  EXPECT_EQ(turns[2].speaker, 1u);

  // A mark whose follower is empty switches nothing; an empty segment's own mark still counts.
  turns = speaker_turns(
      {seg("a", 0, 10, true), seg("", 10, 20), seg("b", 20, 30), seg("", 30, 40, true), seg("c", 40, 50)});
  // The mark on a falls on an empty segment and is lost, so b stays with speaker 1 and merges with
  // a into 0-30. The empty segment at 30-40 carries a mark itself, which makes c speaker 2.
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].speaker, 1u);
  EXPECT_EQ(turns[0].end_ms, 30u) << "a and b, one speaker";
  EXPECT_EQ(turns[1].speaker, 2u);
  EXPECT_EQ(turns[1].start_ms, 40u);
  EXPECT_EQ(highest_speaker(turns), 2u);
  EXPECT_EQ(highest_speaker(std::vector<engine::SpeakerTurn>{}), 0u);
}

TEST(DecodedSegmentsTest, TurnsDropEmptyStretchesAndMergeNeighbours) {
  const auto turns = speaker_turns(
      {seg("a", 0, 1000, true), seg("b", 1000, 4000), seg("c", 3000, 3500), seg("d", 5000, 5000), seg("", 6000, 7000)});
  // c lies inside b's time and has the same speaker, so the merged turn keeps b's end of 4000. d
  // has text but no length, and the last segment has length but no text: neither adds a turn or
  // extends one.
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].speaker, 1u);
  EXPECT_EQ(turns[0].end_ms, 1000u);
  EXPECT_EQ(turns[1].speaker, 2u);
  EXPECT_EQ(turns[1].start_ms, 1000u);
  EXPECT_EQ(turns[1].end_ms, 4000u) << "the greater of the two ends";
  EXPECT_EQ(highest_speaker(turns), 2u);

  // A segment without length yields no turn but still switches the speaker.
  const auto switched = speaker_turns({seg("a", 0, 10, true), seg("b", 10, 10, true), seg("c", 20, 30)});
  // b switches to speaker 2 and its mark switches back, so c is speaker 1 again and merges with a
  // into 0-30. Were b left out before the switching, c would come out as speaker 2.
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0].speaker, 1u);
  EXPECT_EQ(switched[0].end_ms, 30u);
}

}  // namespace
}  // namespace ferrowhistle::whisper
