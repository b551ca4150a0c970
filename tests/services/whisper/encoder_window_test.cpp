// How many encoder positions a pass runs over, when a shorter pass leaves the state unfit for a
// whole window, and when a decoding counts as run away.
#include "services/whisper/encoder_window.h"

#include <gtest/gtest.h>

namespace ferrowhistle::whisper {
namespace {

constexpr int kWindow = 1500;
constexpr std::size_t kRate = 16000;

std::size_t samples_of(double seconds) { return static_cast<std::size_t>(seconds * static_cast<double>(kRate)); }

// The take's length and a 2 s margin, never below 10 s of positions, rounded up to a multiple of
// 256; the whole window (0) once that reaches the model's window, and always on a GPU.
TEST(EncoderWindowTest, ATakeWithinOneWindowIsEncodedAtItsLengthWithTheMarginAndTheFloor) {
  struct Case {
    double seconds;
    int positions;
  };
  const std::vector<Case> cases = {
      {0.0, 512},                                 // the floor: 500, rounded up
      {0.3, 512},                                 //
      {5.0, 512},                                 // 250 + 100 is below the floor
      {8.0, 512},                                 // 400 + 100 = 500
      {8.24, 512},                                // 412 + 100 = 512
      {8.26, 768},                                // 413 + 100 = 513
      {13.36, 768},                               // 668 + 100
      {13.4, 1024},                               // 670 + 100 = 770
      {18.48, 1024}, {18.5, 1280}, {23.6, 1280},  // 1180 + 100
      {23.64, 0},                                 // 1182 + 100 = 1282: rounded up, past the window
      {30.0, 0},     {90.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s");
    const int positions = take_audio_ctx(samples_of(c.seconds), kWindow, false);
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(take_audio_ctx(samples_of(c.seconds), kWindow, true), 0) << "a GPU keeps the whole window";
    if (positions > 0) {
      EXPECT_EQ(positions % kEncoderPositionStep, 0);
      EXPECT_GE(positions, filled_audio_ctx(samples_of(c.seconds), kWindow) + kTakeMarginPositions);
      EXPECT_GE(positions, kTakeFloorPositions);
    }
  }
  EXPECT_EQ(take_audio_ctx(samples_of(1.0), 512, false), 0) << "a model whose window the floor fills";
}

TEST(EncoderWindowTest, TheLanguageIsReadFromTheFirstSecondsRoundedUpToTheStep) {
  EXPECT_EQ(detection_audio_ctx(3 * kRate, kWindow), 256);
  EXPECT_EQ(detection_audio_ctx(1, kWindow), 256);
  EXPECT_EQ(detection_audio_ctx(0, kWindow), 256);
  EXPECT_EQ(detection_audio_ctx(6 * kRate, kWindow), 512);
  EXPECT_EQ(detection_audio_ctx(3 * kRate, 200), 0) << "a window smaller than the step";
}

// A shorter pass writes each decoder layer's keys at its own padded count; the whole window reads
// its first layer's padding right after its 1500 positions.
TEST(EncoderWindowTest, AShorterPassReachesTheWholeWindowsPaddingByItsLayers) {
  struct Case {
    int positions;
    int text_layers;
    bool flash;
    bool reaches;
  };
  const std::vector<Case> cases = {
      {512, 4, true, true},                            // 2048 rows
      {256, 4, true, false},                           // 1024: the detection on a model of four decoder layers
      {256, 6, true, true},                            // 1536
      {512, 2, true, false},                           // 1024
      {1280, 2, true, true},                           // 2560
      {1280, 1, true, false},                          // one layer never reaches it
      {0, 4, true, false},                             // the whole window itself
      {1500, 4, true, false}, {512, 4, false, false},  // without flash attention nothing is read unmasked
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reaches_window_padding(c.positions, kWindow, c.text_layers, c.flash), c.reaches)
        << c.positions << " positions, " << c.text_layers << " layers, flash " << c.flash;
  }
}

DecodedSegment said(std::string text, int text_tokens) {
  DecodedSegment segment;
  segment.text = std::move(text);
  segment.text_tokens = text_tokens;
  return segment;
}

TEST(EncoderWindowTest, ADecodingRunsAwayWithTooManyTokensOrTheSameWordsAgainAndAgain) {
  struct Case {
    const char* name;
    std::vector<DecodedSegment> segments;
    double seconds;
    bool ran_away;
  };
  const std::string sentence = "the insured reported water damage";
  const std::vector<Case> cases = {
      {"a fast speaker", {said("the adjuster inspected the cabinets and the subfloor", 56)}, 5.0, false},
      {"one token too many", {said("the adjuster inspected the cabinets and the subfloor", 57)}, 5.0, true},
      {"a claim number in a short take", {said("CLM-2024-00571", 20)}, 0.5, false},
      {"over segments", {said("one", 20), said("two", 20)}, 2.0, true},
      {"a sentence twice", {said(sentence + ". " + sentence + ".", 14)}, 5.0, true},
      {"in two segments", {said(sentence, 7), said(sentence, 7)}, 5.0, true},
      {"one word over and over", {said("the the the the the the the the the the", 10)}, 5.0, true},
      {"a word said three times", {said("no, no, no, that is wrong", 8)}, 5.0, false},
      {"digits read out", {said("one two three one two three one two three", 9)}, 5.0, false},
      {"another script", {said("страховой случай был закрыт вчера страховой случай был закрыт вчера", 20)}, 5.0, true},
      {"nothing", {}, 5.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(decoding_ran_away(c.segments, c.seconds), c.ran_away) << c.name;
}

}  // namespace
}  // namespace ferrowhistle::whisper
