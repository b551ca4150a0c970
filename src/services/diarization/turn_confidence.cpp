/*
 * Measures how well speaker turns separate the speakers, and merges the turns of long recordings.
 * smooth_speaker_turns builds merged turns, then compares them with the input and returns the
 * input if too much evidence of a second speaker was lost. check_speaker_label_confidence runs a
 * chain of tests on the figures from speaker_turn_stats and returns the first reason that applies.
 * Gaps and changes are taken between neighbours, so the turns must come in time order. No state is
 * kept between calls.
 */
#include "services/diarization/turn_confidence.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/log.h"
#include "services/diarization/speaker_mapping.h"

namespace ferrowhistle::diarization {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::diarization::turn_confidence"};

std::uint64_t duration_of(const engine::SpeakerTurn& turn) {
  // A turn that ends at or before its start counts as zero; the unsigned subtraction would wrap
  // otherwise.
  return turn.end_ms > turn.start_ms ? turn.end_ms - turn.start_ms : 0;
}

std::uint64_t gap_before(const Turns& turns, std::size_t i) {
  // Overlapping turns have no gap, again to avoid wrapping. The index must be at least 1.
  return turns[i].start_ms > turns[i - 1].end_ms ? turns[i].start_ms - turns[i - 1].end_ms : 0;
}

bool is_clear_gap(const Turns& turns, std::size_t i) { return gap_before(turns, i) > kLongestUnclearGapMs; }

// Speaking time per speaker. On equal time the lower speaker number wins a stretch, and the
// higher one counts as the minority.
std::map<std::uint32_t, std::uint64_t> speaking_time(Turns::const_iterator first, Turns::const_iterator last) {
  std::map<std::uint32_t, std::uint64_t> time;
  for (auto it = first; it != last; ++it) time[it->speaker] += duration_of(*it);
  return time;
}

std::uint32_t longest_speaker(const std::map<std::uint32_t, std::uint64_t>& time) {
  // The map must not be empty. Its keys ascend and max_element keeps the first of equal values, so
  // the lower speaker number wins a tie.
  return std::ranges::max_element(time, [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

double seconds(std::uint64_t ms) { return static_cast<double>(ms) / 1000.0; }

struct Band {
  std::uint64_t changes;
  std::uint64_t minority_ms;
  std::uint64_t minority_percent;
};

// As recordings get longer, the speaking time asked of the minority speaker rises while the share
// falls: 60 s of audio needs 6000 ms and 10%, 90 s needs 8000 ms but only 3%.
Band band_of(std::uint64_t audio_ms) {
  if (audio_ms < 45'000) return {3, 4'000, 18};
  if (audio_ms < 90'000) return {2, 6'000, 10};
  return {2, 8'000, 3};
}

}  // namespace

SpeakerTurnStats speaker_turn_stats(std::uint64_t sample_count, const Turns& turns) {
  SpeakerTurnStats stats;
  // Exactly 1,440,000 samples give 90000 ms: that is already the top band in band_of, but not yet
  // long for smoothing, which needs more samples than that.
  stats.audio_ms = sample_count * 1000 / 16000;
  if (turns.empty()) return stats;
  const auto time = speaking_time(turns.begin(), turns.end());
  stats.speakers = time.size();
  stats.turns = turns.size();
  for (std::size_t i = 1; i < turns.size(); ++i) stats.changes += turns[i].speaker != turns[i - 1].speaker;
  auto minority = time.begin();
  for (auto it = time.begin(); it != time.end(); ++it) {
    // With <= a later entry replaces an equal one, so the higher speaker number becomes the
    // minority on a tie.
    if (it->second <= minority->second) minority = it;
  }
  stats.minority_ms = minority->second;
  stats.minority_turns = static_cast<std::uint64_t>(
      std::ranges::count_if(turns, [&](const auto& turn) { return turn.speaker == minority->first; }));
  std::uint64_t total = 0;
  for (const auto& [speaker, ms] : time) total += ms;
  // The total is zero when no turn has a positive length. 5000 ms out of 60000 ms gives 8.
  stats.minority_percent = total == 0 ? 0 : stats.minority_ms * 100 / total;
  return stats;
}

Turns smooth_speaker_turns(std::uint64_t sample_count, const Turns& turns) {
  // Three clear gaps need at least four turns, so shorter lists can leave early.
  if (!is_long_recording(sample_count) || turns.size() < 4) return turns;
  std::size_t clear_gaps = 0;
  for (std::size_t i = 1; i < turns.size(); ++i) clear_gaps += is_clear_gap(turns, i);
  if (clear_gaps < 3) return turns;

  Turns smoothed;
  std::size_t stretch = 0;
  // Runs one step past the last turn so that the final stretch is closed too. A gap of 2499 ms
  // keeps a stretch going, one of 2500 ms ends it.
  for (std::size_t i = 1; i <= turns.size(); ++i) {
    if (i < turns.size() && !is_clear_gap(turns, i)) continue;
    const auto first = turns.begin() + static_cast<std::ptrdiff_t>(stretch);
    const auto last = turns.begin() + static_cast<std::ptrdiff_t>(i);
    // The merged turn also covers the short pauses and the other speakers' words inside the
    // stretch. With 3000 ms for speaker 0 and 4000 ms for speaker 1, all of it goes to speaker 1.
    smoothed.push_back({first->start_ms, (last - 1)->end_ms, longest_speaker(speaking_time(first, last))});
    stretch = i;
  }

  if (has_two_speakers(turns) && !has_two_speakers(smoothed)) {
    kLog.info("Keeping unsmoothed diarization turns because smoothing removed speaker diversity: {} -> {} turns",
              turns.size(), smoothed.size());
    return turns;
  }
  const SpeakerTurnStats before = speaker_turn_stats(sample_count, turns);
  const SpeakerTurnStats after = speaker_turn_stats(sample_count, smoothed);
  // Two changes and two minority turns are also the floor in check_speaker_label_confidence. Input
  // that meets it is never swapped for merged turns that don't; input already below it has nothing
  // to lose here.
  if (before.changes < 2 || before.minority_turns < 2 || (after.changes >= 2 && after.minority_turns >= 2)) {
    kLog.info("Smoothed diarization turns across {} clear silence gaps: {} -> {} turns", clear_gaps, turns.size(),
              smoothed.size());
    return smoothed;
  }
  kLog.info(
      "Keeping unsmoothed diarization turns because smoothing weakened speaker evidence: changes {} -> {}, minority "
      "turns {} -> {}",
      before.changes, after.changes, before.minority_turns, after.minority_turns);
  return turns;
}

std::optional<std::string> check_speaker_label_confidence(std::uint64_t sample_count, const Turns& turns) {
  if (!has_two_speakers(turns)) return "no speaker changes were detected in this recording.";
  const SpeakerTurnStats stats = speaker_turn_stats(sample_count, turns);
  kLog.info("Speaker label confidence: audio={:.1f}s speakers={} turns={} changes={} minority={:.1f}s/{} turns/{}%",
            seconds(stats.audio_ms), stats.speakers, stats.turns, stats.changes, seconds(stats.minority_ms),
            stats.minority_turns, stats.minority_percent);
  if (stats.audio_ms < 10'000) return "speaker separation confidence too low for a short recording";
  if (stats.changes < 2 || stats.minority_turns < 2) {
    return "speaker separation confidence too low: not enough confirmed speaker turns";
  }
  const Band band = band_of(stats.audio_ms);
  // Given the floor of two above, this only rejects recordings under 45 s, which need three
  // changes.
  if (stats.changes < band.changes)
    return "speaker separation confidence too low: not enough confirmed speaker changes";
  if (stats.minority_ms < band.minority_ms) {
    return fmt::format("speaker separation confidence too low: second speaker has only {:.1f}s of speech",
                       seconds(stats.minority_ms));
  }
  if (stats.minority_percent < band.minority_percent) {
    return fmt::format("speaker separation confidence too low: second speaker has only {}% of detected speech",
                       stats.minority_percent);
  }
  // The share of turns is checked only below 90 s; longer recordings are accepted at this point.
  if (stats.audio_ms >= 90'000) return std::nullopt;
  return dominant_speaker_reason(turns);
}

std::optional<std::string> dominant_speaker_reason(const Turns& turns) {
  if (turns.size() < 6) return std::nullopt;
  std::map<std::uint32_t, std::uint64_t> counts;
  for (const auto& turn : turns) ++counts[turn.speaker];
  if (counts.size() == 1) return "speaker separation confidence too low: only one speaker label survived smoothing";
  const std::uint64_t most =
      std::ranges::max_element(counts, [](const auto& a, const auto& b) { return a.second < b.second; })->second;
  // Counts turns, not speaking time, and multiplies out to avoid rounding: 8 of 10 is rejected
  // (800 >= 800), 7 of 9 passes (700 < 720).
  if (most * 100 >= turns.size() * 80) {
    return fmt::format("speaker separation confidence too low: one speaker owns {}/{} speech turns", most,
                       turns.size());
  }
  return std::nullopt;
}

bool long_recording_override_applies(const SpeakerTurnStats& stats) {
  // Looser than the top band of the confidence check: one change instead of two, 3000 ms instead
  // of 8000 ms, and no minimum share.
  return stats.audio_ms > 89'999 && stats.speakers > 1 && stats.turns > 1 && stats.changes > 0 &&
         stats.minority_ms > 2'999;
}

}  // namespace ferrowhistle::diarization
