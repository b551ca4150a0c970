/*
 * Checks that merging trims each turn, drops blank ones and joins neighbours of one speaker with a
 * space, and that the joined text puts each speaker's number above their words.
 */
#include "services/engine/speaker_segments.h"

#include <gtest/gtest.h>

namespace ferrowhistle::engine {
namespace {

TEST(MergeSameSpeakerSegments, JoinsNeighboursOfOneSpeakerAndDropsEmptyTurns) {
  // The blank turn must not split speaker 1's first two pieces, while "In March." stays apart
  // because speaker 2 spoke in between.
  std::vector<SpeakerSegment> segments{{1, " The roof leaked. "}, {1, "   "}, {1, "Twice."}, {2, "When?\n"},
                                       {1, "In March."},          {2, ""}};
  merge_same_speaker_segments(segments);
  EXPECT_EQ(segments, (std::vector<SpeakerSegment>{{1, "The roof leaked. Twice."}, {2, "When?"}, {1, "In March."}}));

  std::vector<SpeakerSegment> none{{3, " \t"}};
  merge_same_speaker_segments(none);
  EXPECT_TRUE(none.empty());
}

TEST(JoinSpeakerSegments, LabelledBlocksWithABlankLineBetween) {
  EXPECT_EQ(join_speaker_segments({{1, " Hello. "}, {2, "   "}, {2, "Hi there."}}),
            "Speaker 1:\nHello.\n\nSpeaker 2:\nHi there.");
  EXPECT_EQ(join_speaker_segments({}), "");
  EXPECT_EQ(speaker_label_failure_warning(),
            "Speaker labels could not be added for this recording. Your transcript is still available.");
}

}  // namespace
}  // namespace ferrowhistle::engine
