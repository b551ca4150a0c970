// The per-speaker clean-up: the final tidy of each turn, spelling across a turn boundary, and
// the merge at the end.
#include "services/cleanup/speaker_segment_chain.h"

#include <gtest/gtest.h>

#include "dictionary_database.h"

namespace ferrowhistle::cleanup {
namespace {

// Compares speaker and text only. The size check comes first because the loop indexes b by the
// length of a.
bool same(const std::vector<SpeakerSegment>& a, const std::vector<SpeakerSegment>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].speaker != b[i].speaker || a[i].text != b[i].text) return false;
  }
  return true;
}

// The brackets make stray spaces and empty texts visible in a failure message.
std::string dump(const std::vector<SpeakerSegment>& segments) {
  std::string out;
  for (const auto& s : segments) out += std::to_string(s.speaker) + ": [" + s.text + "]\n";
  return out;
}

// A trailing comma or colon turns into a full stop, a question mark or closing quote stays, and a
// blank turn becomes empty.
TEST(TidySegmentEnd, ClosesTheLastSentence) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"and then,", "And then."},
      {"the total was 12", "The total was 12."},
      {"is that covered?", "Is that covered?"},
      {"  ", ""},
      {"note:", "Note."},
      {"he said \"yes\"", "He said \"yes\""},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_segment_end(c.in), c.out) << c.in;
}

class SpeakerSegmentChain : public testing::DictionaryDatabase {};

// The first turn ends in the keyword and the letters open the next one, so neither spells anything
// alone. The letters join the first turn, and the emptied second turn disappears from the result.
TEST_F(SpeakerSegmentChain, LettersSpelledAcrossATurnMoveIntoTheFirstTurn) {
  std::vector<SpeakerSegment> segments{{1, "my name is spell"}, {1, "S M I T H"}, {2, "thanks period"}};
  postprocess_speaker_segments(segments, caches_, slot_, "insurance", {}, true);
  // A turn that ends in the spelled word ends with a full stop like any other.
  EXPECT_TRUE(same(segments, {{1, "My name is Smith."}, {2, "Thanks."}})) << dump(segments);
}

// The blank turn vanishes. The last "ok" stays separate from the first turn, although both belong
// to speaker 1, because speaker 2 talks in between.
TEST_F(SpeakerSegmentChain, TurnsAreTidiedEvenWithoutPunctuationCleanupAndThenMerged) {
  PostprocessOptions options;
  options.auto_punctuate = false;
  std::vector<SpeakerSegment> segments{{1, "the roof leaked and then,"}, {1, "   "}, {2, "claim 12"}, {1, "ok"}};
  postprocess_speaker_segments(segments, caches_, slot_, "insurance", options, false);
  EXPECT_TRUE(same(segments, {{1, "The roof leaked and then."}, {2, "Claim 12."}, {1, "Ok."}})) << dump(segments);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
