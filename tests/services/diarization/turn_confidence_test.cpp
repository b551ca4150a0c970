// Smoothing of long recordings' turns, the statistics and the confidence verdicts.
#include "services/diarization/turn_confidence.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace ferrowhistle::diarization {
namespace {

using engine::SpeakerTurn;
using TurnList = std::vector<SpeakerTurn>;

// Follows speaker turns from smoothing through statistics to the decision whether the labels are
// good enough to show. Smoothing and the confidence check take the recording length in samples,
// apart from the turns, so a few seconds of turns can stand for a long recording. The helpers
// convert milliseconds at 16 samples each and build turn lists with known gaps or shares. Expected
// verdicts are whole sentences, and an empty optional means the labels pass.
constexpr std::uint64_t samples_of_ms(std::uint64_t ms) { return ms * 16; }
constexpr std::uint64_t kTenMinutes = samples_of_ms(600'000);

std::string turns_text(const TurnList& turns) {
  std::string out;
  for (const auto& t : turns)
    out += std::to_string(t.speaker) + ":" + std::to_string(t.start_ms) + "-" + std::to_string(t.end_ms) + " ";
  return out;
}

// Turns separated by `gap` ms, each `length` ms long, with the given speakers.
TurnList spaced(std::initializer_list<std::uint32_t> speakers, std::uint64_t gap, std::uint64_t length = 1000) {
  TurnList turns;
  std::uint64_t at = 0;
  for (auto speaker : speakers) {
    turns.push_back({at, at + length, speaker});
    // With a gap of 5000 and the default length, the turns start at 0, 6000 and 12000.
    at += length + gap;
  }
  return turns;
}

// Smoothing needs a recording longer than 90 s, at least four turns and at least three clear gaps,
// a gap being clear from 2,500 ms. The clear gaps cut the list into stretches, and each stretch
// becomes one turn from its first start to its last end, labelled with the speaker who talks
// longest in it. The result is thrown away if it loses a speaker or weakens the evidence for two.
TEST(SmoothSpeakerTurns, Table) {
  const struct {
    const char* what;
    // The length limit is judged by this value: the turns in these rows end within the first 31
    // seconds, yet most rows count as ten minutes.
    std::uint64_t samples;
    TurnList turns;
    std::string want;
  } cases[] = {
      {"90 s or shorter is never smoothed", samples_of_ms(90'000), spaced({1, 2, 1, 2, 1, 2}, 5000),
       turns_text(spaced({1, 2, 1, 2, 1, 2}, 5000))},
      {"fewer than 4 turns", kTenMinutes, spaced({1, 2, 1}, 5000), turns_text(spaced({1, 2, 1}, 5000))},
      {"two clear gaps are too few",
       kTenMinutes,
       {{0, 1000, 1}, {1100, 2000, 2}, {5000, 6000, 1}, {9000, 9500, 2}},
       "1:0-1000 2:1100-2000 1:5000-6000 2:9000-9500 "},
      // Three clear gaps (2,500 ms), one 2,499 ms gap that is not clear, overlapping turns without gap.
      {"stretches become turns of their longest speaker",
       kTenMinutes,
       {{0, 1000, 1},
        {1200, 2000, 1},
        {1800, 2500, 1},
        {2500, 7500, 2},  // stretch 1: speaker 1 talks 2.5 s in three turns, speaker 2 5 s
        {10000, 12000, 1},
        {14499, 15000, 2},  // 2,499 ms: same stretch, speaker 1 longer
        {17500, 18000, 2},
        {20500, 22000, 1}},
       "2:0-7500 1:10000-15000 2:17500-18000 1:20500-22000 "},
      {"every stretch won by one speaker keeps the input",
       kTenMinutes,
       {{0, 3000, 1}, {3000, 3500, 2}, {6000, 9000, 1}, {12000, 15000, 1}, {18000, 21000, 1}},
       "1:0-3000 2:3000-3500 1:6000-9000 1:12000-15000 1:18000-21000 "},
      {"weakened evidence keeps the input",
       kTenMinutes,
       // Changes 6, minority (speaker 2) 3 turns; smoothed: 1 1 2 1 -> changes 2, minority 1 turn.
       {{0, 5000, 1},
        {5000, 5500, 2},
        {5500, 9000, 1},
        {12000, 15000, 1},
        {15000, 15500, 2},
        {15500, 16000, 1},
        {19000, 19600, 2},
        {19600, 19700, 1},
        {22200, 25000, 1}},
       "1:0-5000 2:5000-5500 1:5500-9000 1:12000-15000 2:15000-15500 1:15500-16000 2:19000-19600 1:19600-19700 "
       "1:22200-25000 "},
      {"one change accepts any smoothing that keeps two speakers",
       kTenMinutes,
       {{0, 1000, 1}, {4000, 5000, 1}, {8000, 9000, 1}, {12000, 13000, 2}, {13000, 13100, 2}},
       "1:0-1000 1:4000-5000 1:8000-9000 2:12000-13100 "},
  };
  for (const auto& c : cases) EXPECT_EQ(turns_text(smooth_speaker_turns(c.samples, c.turns)), c.want) << c.what;
}

TEST(SmoothSpeakerTurns, LogsItsChoice) {
  testing::LogCapture log;
  // The gaps of 2,500, 3,000 and 3,000 ms make four stretches, all won by speaker 1. The message
  // therefore says 5 -> 4 although the five original turns are what is kept.
  smooth_speaker_turns(kTenMinutes,
                       {{0, 3000, 1}, {3000, 3500, 2}, {6000, 9000, 1}, {12000, 15000, 1}, {18000, 21000, 1}});
  EXPECT_TRUE(
      log.contains(spdlog::level::info,
                   "Keeping unsmoothed diarization turns because smoothing removed speaker diversity: 5 -> 4 turns"));
  // Each stretch holds a single turn, so smoothing is accepted and logged even though the count
  // stays at four.
  smooth_speaker_turns(kTenMinutes, spaced({1, 2, 1, 2}, 3000));
  EXPECT_TRUE(
      log.contains(spdlog::level::info, "Smoothed diarization turns across 3 clear silence gaps: 4 -> 4 turns"));
}

TEST(SpeakerTurnStats, CountsTheMinoritySpeaker) {
  // Both speakers have two turns, so the minority is decided by time: speaker 2 has 2,000 ms
  // against 5,000 ms. The share of 28.57 % is cut to 28, not rounded up.
  const auto stats =
      speaker_turn_stats(samples_of_ms(61'000), {{0, 1000, 2}, {1000, 5000, 1}, {5000, 6000, 2}, {7000, 8000, 1}});
  EXPECT_EQ(stats.audio_ms, 61'000u);
  EXPECT_EQ(stats.speakers, 2u);
  EXPECT_EQ(stats.turns, 4u);
  EXPECT_EQ(stats.changes, 3u);
  EXPECT_EQ(stats.minority_ms, 2000u);
  EXPECT_EQ(stats.minority_turns, 2u);
  EXPECT_EQ(stats.minority_percent, 28u);  // 2,000 of 7,000
  // Without turns there is no speech to divide by, so the share has to come out as 0; the length
  // still follows from the samples, 16,000 / 16 = 1,000 ms.
  const auto empty = speaker_turn_stats(16'000, {});
  EXPECT_EQ(empty.audio_ms, 1000u);
  EXPECT_EQ(empty.speakers + empty.turns + empty.minority_ms + empty.minority_percent, 0u);
}

// Alternating turns: the majority speaker 1 holds `major` ms per turn, speaker 2 `minor` ms.
TurnList alternating(int changes, std::uint64_t major, std::uint64_t minor) {
  TurnList turns;
  std::uint64_t at = 0;
  // The bound is inclusive because n changes need n + 1 turns. For example, 3 changes with 5000
  // and 1950 give two turns each, 10,000 ms against 3,900 ms.
  for (int i = 0; i <= changes; ++i) {
    const std::uint64_t length = i % 2 == 0 ? major : minor;
    turns.push_back({at, at + length, i % 2 == 0 ? 1u : 2u});
    at += length;
  }
  return turns;
}

// The limits depend on the recording length, and each failing row is built to trip one of them. At
// 60 s, 6,000 of 61,000 ms is 9.8 %, which is cut to 9 and fails. At 600 s, 9,000 of 279,000 ms is
// cut to 3 % and passes, while 12,000 of 612,000 ms is cut to 1 % and fails. In the last row
// speaker 2 has 42 % of the speech, yet fails because dominance counts turns, not time.
TEST(CheckSpeakerLabelConfidence, BandTable) {
  const std::string low = "speaker separation confidence too low";
  const struct {
    const char* what;
    std::uint64_t audio_ms;
    TurnList turns;
    std::optional<std::string> want;
  } cases[] = {
      {"one speaker", 60'000, {{0, 1000, 1}, {2000, 3000, 1}}, "no speaker changes were detected in this recording."},
      {"9.9 s", 9'900, alternating(4, 1000, 1000), low + " for a short recording"},
      {"one change", 60'000, alternating(1, 1000, 9000), low + ": not enough confirmed speaker turns"},
      {"short: 2 changes",
       30'000,
       {{0, 2000, 2}, {2000, 20000, 1}, {20000, 22000, 2}},
       low + ": not enough confirmed speaker changes"},
      {"short: 3 changes, 3.9 s", 30'000, alternating(3, 5000, 1950), low + ": second speaker has only 3.9s of speech"},
      {"short: 18 % passes", 30'000, alternating(3, 9000, 2000), std::nullopt},
      {"short: 17 % fails", 30'000, alternating(3, 10000, 2050),
       low + ": second speaker has only 17% of detected speech"},
      {"medium: 9 % of speech",
       60'000,
       {{0, 27500, 1}, {27500, 30500, 2}, {30500, 58000, 1}, {58000, 61000, 2}},
       low + ": second speaker has only 9% of detected speech"},
      {"medium: 5.9 s", 60'000, alternating(3, 10000, 2950), low + ": second speaker has only 5.9s of speech"},
      {"long: 7.9 s", 120'000, alternating(3, 10000, 3950), low + ": second speaker has only 7.9s of speech"},
      {"long: 3 % passes", 600'000, alternating(3, 135'000, 4500), std::nullopt},
      {"long: 1 % fails", 600'000, alternating(3, 300'000, 6000),
       low + ": second speaker has only 1% of detected speech"},
      {"short and passing: dominant speaker",
       40'000,
       {{0, 1000, 1},
        {1000, 4000, 2},
        {4000, 5000, 1},
        {5000, 6000, 1},
        {6000, 7000, 1},
        {7000, 8000, 1},
        {8000, 9000, 1},
        {9000, 10000, 1},
        {10000, 13000, 2},
        {13000, 14000, 1}},
       low + ": one speaker owns 8/10 speech turns"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_speaker_label_confidence(samples_of_ms(c.audio_ms), c.turns), c.want) << c.what;
  }
}

TEST(CheckSpeakerLabelConfidence, LogsTheFigures) {
  testing::LogCapture log;
  // These are the turns of the 3.9 s row above, which is refused, so the figures are logged for a
  // refusal too: 3,900 of 13,900 ms is 28 %.
  check_speaker_label_confidence(samples_of_ms(30'000), alternating(3, 5000, 1950));
  EXPECT_TRUE(
      log.contains(spdlog::level::info,
                   "Speaker label confidence: audio=30.0s speakers=2 turns=4 changes=3 minority=3.9s/2 turns/28%"));
}

TEST(DominantSpeakerReason, Table) {
  // Equal lengths without gaps leave the number of turns per speaker as the one thing that
  // differs.
  auto turns_of = [](std::initializer_list<std::uint32_t> speakers) { return spaced(speakers, 0); };
  EXPECT_EQ(dominant_speaker_reason(turns_of({1, 1, 1, 1, 2, 1, 1, 1, 1, 2})),
            "speaker separation confidence too low: one speaker owns 8/10 speech turns");
  // Seven turns of ten are still acceptable, where eight of ten are not. The next row has a single
  // speaker but just five turns, too few to judge; six turns are enough for the message about one
  // label.
  EXPECT_EQ(dominant_speaker_reason(turns_of({1, 1, 1, 2, 1, 2, 1, 1, 2, 1})), std::nullopt);
  EXPECT_EQ(dominant_speaker_reason(turns_of({1, 1, 1, 1, 1})), std::nullopt);
  EXPECT_EQ(dominant_speaker_reason(turns_of({3, 3, 3, 3, 3, 3})),
            "speaker separation confidence too low: only one speaker label survived smoothing");
}

// The conditions hold together: a long recording, at least 3,000 ms for the second speaker and at
// least one change. Each refused row misses exactly one of them.
TEST(LongRecordingOverride, Table) {
  const struct {
    const char* what;
    std::uint64_t audio_ms, minority_ms, changes;
    bool want;
  } cases[] = {
      {"2 minutes, one change, 3,000 ms", 120'000, 3000, 1, true},
      {"2,999 ms", 120'000, 2999, 1, false},
      {"89.999 s", 89'999, 10'000, 3, false},
      {"no change", 120'000, 10'000, 0, false},
  };
  for (const auto& c : cases) {
    // The values are matched to the fields by position, so reordering SpeakerTurnStats would
    // change what this test checks without a compile error.
    SpeakerTurnStats stats{c.audio_ms, 2, 4, c.changes, c.minority_ms, 2, 10};
    EXPECT_EQ(long_recording_override_applies(stats), c.want) << c.what;
  }
}

}  // namespace
}  // namespace ferrowhistle::diarization
