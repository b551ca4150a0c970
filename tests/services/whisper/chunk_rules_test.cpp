// Where long recordings are cut and how the window texts are joined again: pure rules, no model.
#include <gtest/gtest.h>

#include <cmath>

#include "services/whisper/chunk_windows.h"
#include "services/whisper/seam_merge.h"
#include "support/log_capture.h"
#include "util/words.h"

namespace ferrowhistle::whisper {
namespace {

// Pins how a recording is cut into overlapping windows, how much each window weighs, and how the
// window texts become one text again. The tests follow that path: chunk_windows() and
// window_weight() first, then seam_word_key(), which makes words comparable, then join_at_seam()
// for two texts, and last merge_chunk_seam() for a list of windows with their places in the
// recording. With word times on both sides of a seam the times limit what counts as heard twice;
// without them the words alone decide.
struct WindowCase {
  std::size_t samples;
  std::vector<ChunkWindow> windows;
  std::vector<float> weights;
};

TEST(ChunkWindowsTest, WindowsStartEvery25SecondsAndTheLastReachesTheEnd) {
  // Sizes are in samples, 16000 to a second: a window is 480000 (30 s) and the next starts 400000
  // (25 s) later, so neighbours share 5 s. The rows sit on the edges: 880000 = 400000 + 480000
  // still fits two windows, and one more sample opens a third. Weights are seconds with a floor of
  // 20: the last window of 1100000 has 300000 samples, 18.75 s, and weighs 20.
  const std::vector<WindowCase> cases = {
      {1, {{0, 1}}, {20.0f}},
      {480000, {{0, 480000}}, {30.0f}},
      // The second window is 80001 samples, just over 5 s: it weighs the minimum.
      {480001, {{0, 480000}, {400000, 480001}}, {30.0f, 20.0f}},
      {880000, {{0, 480000}, {400000, 880000}}, {30.0f, 30.0f}},
      {880001, {{0, 480000}, {400000, 880000}, {800000, 880001}}, {30.0f, 30.0f, 20.0f}},
      {1280000, {{0, 480000}, {400000, 880000}, {800000, 1280000}}, {30.0f, 30.0f, 30.0f}},
      {1000000, {{0, 480000}, {400000, 880000}, {800000, 1000000}}, {30.0f, 30.0f, 20.0f}},
      {1100000, {{0, 480000}, {400000, 880000}, {800000, 1100000}}, {30.0f, 30.0f, 20.0f}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.samples);
    const auto windows = chunk_windows(c.samples);
    EXPECT_EQ(windows, c.windows);
    std::vector<float> weights;
    for (const auto& window : windows) weights.push_back(window_weight(window));
    EXPECT_EQ(weights, c.weights);
  }
  // An empty recording gives no window at all, not one of length zero.
  EXPECT_TRUE(chunk_windows(0).empty());
}

TEST(ChunkWindowsTest, CountFollowsTheClosedFormAndWindowsTileTheRecording) {
  // Starts just above one window, where the unsigned n - 480000 below cannot wrap. The uneven step
  // makes the ends fall at many different places within a 25 s stride.
  for (std::size_t n = 480001; n < 9'000'000; n += 37'123) {
    SCOPED_TRACE(n);
    const auto windows = chunk_windows(n);
    // One window covers the first 480000 samples, and each further 400000, begun or full, adds
    // one: 880000 gives 1 + 1 = 2 and 880001 gives 1 + 2 = 3.
    const auto expected = 1 + static_cast<std::size_t>(std::ceil(static_cast<double>(n - 480000) / 400000.0));
    // Has to stop the test on failure, since back() below needs at least one window.
    ASSERT_EQ(windows.size(), expected);
    for (std::size_t k = 0; k < windows.size(); ++k) {
      EXPECT_EQ(windows[k].begin, 400000 * k);
      EXPECT_LE(windows[k].size(), kChunkWindowSamples);
      // Every window but the last is full length; the last may be shorter, and its end is checked
      // against n after the loop.
      if (k + 1 < windows.size()) {
        EXPECT_EQ(windows[k].end, windows[k].begin + kChunkWindowSamples);
      }
    }
    EXPECT_EQ(windows.back().end, n);
  }
}

// Two words match at a seam when their keys are equal, so the key decides which differences count.
// Apostrophes, quotes, hyphens and commas vanish, while letters and digits stay; a word made of
// punctuation alone has an empty key.
TEST(ChunkSeamTest, WordKeysKeepLettersAndDigitsLowercased) {
  const std::vector<std::pair<std::string, std::u32string>> cases = {
      {"Claim,", U"claim"},
      {"O'Brien's", U"obriens"},
      {"\"#4521-B\"", U"4521b"},
      {"ÉTÉ", U"été"},
      {"İstanbul", U"i\u0307stanbul"},  // full lowercase mapping: two characters
      {"3½", U"3½"},                    // other numbers count
      {"—", U""},
      {"...", U""},
  };
  for (const auto& [word, key] : cases) EXPECT_EQ(seam_word_key(word), key) << word;
}

// `dropped` counts the words left out on both sides of the seam: words before plus words after,
// less the words in the joined text.
struct SeamCase {
  const char* name;
  std::string before;
  std::string after;
  std::string joined;
  std::size_t dropped;
};

TEST(ChunkSeamTest, JoinsDropTheWordsTheOverlapRecognisedTwice) {
  // The further a run of equal words lies from the seam, the longer it must be: three words right
  // at it are enough, four far from it are not, eight are. In the row of eight the nine words
  // "one" to "nine" after the first copy go, and so do the eight repeated words, hence 17. Matched
  // words keep the form of the earlier text, so "ceiling," loses its comma there.
  const std::vector<SeamCase> cases = {
      {"six repeated words appear once", "the adjuster visited the house and noted water damage in the kitchen",
       "noted water damage in the kitchen near the sink today",
       "the adjuster visited the house and noted water damage in the kitchen near the sink today", 6},
      {"keys ignore case and punctuation; the earlier text keeps its form",
       "the claimant said, Water came through the ceiling", "water came through the ceiling, then the wall.",
       "the claimant said, Water came through the ceiling then the wall.", 5},
      {"three words right at the seam are enough", "the vehicle was parked outside", "was parked outside the office",
       "the vehicle was parked outside the office", 3},
      {"three words with a stray word after them are not trusted", "the vehicle was parked outside today",
       "was parked outside the office", "the vehicle was parked outside today was parked outside the office", 0},
      {"four words far from the seam are not trusted", "alpha bravo charlie delta echo foxtrot golf hotel india",
       "alpha bravo charlie delta kilo lima",
       "alpha bravo charlie delta echo foxtrot golf hotel india alpha bravo charlie delta kilo lima", 0},
      {"eight words are trusted even far from the seam",
       "alpha bravo charlie delta echo foxtrot golf hotel one two three four five six seven eight nine",
       "alpha bravo charlie delta echo foxtrot golf hotel kilo",
       "alpha bravo charlie delta echo foxtrot golf hotel kilo", 17},
      {"equal runs: the one nearest the seam wins", "storm damage roof leak storm damage roof leak",
       "storm damage roof leak was reported", "storm damage roof leak storm damage roof leak was reported", 4},
      {"a word cut at the window end is taken whole from the next text",
       "the insured said the basement flooded after heavy rain", "heavy rain overnight and the sump pump failed",
       "the insured said the basement flooded after heavy rain overnight and the sump pump failed", 2},
      {"a short repeated word is kept twice", "please file the claim for the car", "car was towed to the yard",
       "please file the claim for the car car was towed to the yard", 0},
      {"a short final sentence started again is taken from the next text", "The roof was damaged by hail. Next steps",
       "Next steps are an inspection and an estimate.",
       "The roof was damaged by hail. Next steps are an inspection and an estimate.", 2},
      {"later words of a restarted sentence may differ in their endings", "The roof was damaged by hail. Inspect roofs",
       "Inspect roof tiles and gutters next week.",
       "The roof was damaged by hail. Inspect roof tiles and gutters next week.", 2},
      {"line breaks and runs of spaces become single spaces", "first line\nsecond   line", "  third line ",
       "first line second line third line", 0},
      {"an empty next text leaves the text alone", "kept  as it is ", " \n", "kept  as it is ", 0},
      {"an empty text so far takes the next text trimmed", "  ", "  next  text ", "next  text", 0},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SeamJoin joined = join_at_seam(c.before, c.after);
    EXPECT_EQ(joined.text, c.joined);
    EXPECT_EQ(joined.dropped, c.dropped);
  }
}

// Phrases said at `from_s`..`to_s` of a window, their words spread evenly over that time.
struct Said {
  // Split into words by spoken(); the times below are seconds from the start of the window, not of
  // the recording.
  std::string text;
  double from_s;
  double to_s;
};

// Builds text and times together, one time entry for each word in the same order, because the
// merge pairs them by position. "water entered the kitchen" from 0.5 to 4.5 gives each of its four
// words one second, the first from 500 to 1500 ms.
engine::WindowText spoken(const std::vector<Said>& phrases) {
  engine::WindowText window;
  for (const Said& phrase : phrases) {
    const auto words = text::split_words(phrase.text);
    const double each = (phrase.to_s - phrase.from_s) / static_cast<double>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (!window.text.empty()) window.text += ' ';
      window.text += words[i];
      const double start = phrase.from_s + each * static_cast<double>(i);
      window.word_times.push_back(
          {static_cast<std::uint64_t>(start * 1000), static_cast<std::uint64_t>((start + each) * 1000)});
    }
  }
  return window;
}

// Takes just the string out of the result, so the word times are left behind and the merge has
// words alone to go by.
engine::WindowText untimed(const std::vector<Said>& phrases) { return spoken(phrases).text; }

TEST(ChunkSeamTest, MergeJoinsEveryWindowAndLogsEachSeamThatDroppedWords) {
  testing::LogCapture log;
  // The numbers are each window's start and end in the recording, in ms, 25 s apart. At the second
  // seam a single repeated word, "the", is too little to count as heard twice and stays double.
  const std::string merged = merge_chunk_seam({
      {untimed({{"the adjuster visited the house and noted water damage in the kitchen", 0, 30}}), 0, 30000},
      {untimed({{"noted water damage in the kitchen near the sink and the", 0, 30}}), 25000, 55000},
      {untimed({{"the dining room", 0, 30}}), 50000, 80000},
  });
  EXPECT_EQ(
      merged,
      "the adjuster visited the house and noted water damage in the kitchen near the sink and the the dining room");
  // Compared whole, so it also shows that the second seam, where nothing was dropped, wrote no
  // line. The windows are numbered from 1.
  EXPECT_EQ(log.text(), "Chunk 1-2: merged seam, dropped 6 words");
  EXPECT_EQ(merge_chunk_seam({}), "");
}

// Two windows, 0-30 s and 25-55 s of the recording, share 5 s. With the word times known, only
// words heard inside those 5 s (give or take a second) are taken as heard twice; a phrase said
// again outside them stays, however well the words match.
TEST(ChunkSeamTest, OnlyWordsInsideTheSharedSecondsAreLeftOut) {
  struct Case {
    const char* name;
    engine::WindowText first;
    engine::WindowText second;
    std::string merged;
  };
  // Times in the second window are moved by its start of 25 s: "water entered the kitchen" at 0.5
  // to 4.5 s lies at 25.5 to 29.5 s, exactly where the first window heard it. The claim at 9 to 14
  // s lies at 34 to 39 s, outside the shared 25 to 30 s, and stays. In the row without times the
  // nine equal words of the claim are joined, which takes the adjuster's sentence out on both
  // sides.
  const std::vector<Case> cases = {
      {"the shared seconds heard twice are kept once",
       spoken({{"the roof was inspected on Monday", 2, 20}, {"water entered the kitchen", 25.5, 29.5}}),
       spoken({{"water entered the kitchen", 0.5, 4.5}, {"through the back door", 6, 9}}),
       "the roof was inspected on Monday water entered the kitchen through the back door"},
      {"a claim said before the shared seconds and again after them",
       spoken({{"claim 4521 was filed by the insured on Monday", 10, 14}, {"the adjuster called her", 25, 29}}),
       spoken({{"the adjuster called her", 0, 4}, {"claim 4521 was filed by the insured on Monday again", 9, 14}}),
       "claim 4521 was filed by the insured on Monday the adjuster called her claim 4521 was filed by the insured on "
       "Monday again"},
      {"a phrase in the shared seconds and said again after them: only the copy heard twice goes",
       spoken({{"the hail damaged the roof", 5, 15}, {"roof damage noted", 26, 29}}),
       spoken({{"roof damage noted", 1, 4}, {"then roof damage noted", 9, 13}}),
       "the hail damaged the roof roof damage noted then roof damage noted"},
      {"the second window's repeat after the shared seconds is no repeat",
       spoken({{"the vehicle was parked outside", 25.5, 29.5}}),
       spoken({{"near the gate", 0, 2}, {"the vehicle was parked outside", 8, 11}}),
       "the vehicle was parked outside near the gate the vehicle was parked outside"},
      {"a word cut at the first window's end is taken whole from the second",
       spoken({{"the insured said the basement flooded after heavy ra", 20, 30}}),
       spoken({{"heavy rain overnight and the sump pump failed", 4.5, 9}}),
       "the insured said the basement flooded after heavy rain overnight and the sump pump failed"},
      {"without the times of one side the words alone decide",
       spoken({{"claim 4521 was filed by the insured on Monday", 10, 14}, {"the adjuster called her", 25, 29}}),
       untimed({{"the adjuster called her", 0, 4}, {"claim 4521 was filed by the insured on Monday again", 9, 14}}),
       "claim 4521 was filed by the insured on Monday again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same two places for each row, so a row differs from the next in its words and their
    // times alone.
    EXPECT_EQ(merge_chunk_seam({{c.first, 0, 30000}, {c.second, 25000, 55000}}), c.merged);
  }
}

}  // namespace
}  // namespace ferrowhistle::whisper
