// The speaker-label step of a dictation take: one engine lock at a time, detection first.
#include <fmt/format.h>

#include "core/log.h"
#include "services/diarization/labelled_recognition.h"
#include "services/diarization/turn_confidence.h"
#include "services/engine/timed_transcript.h"

namespace ferrowhistle::diarization {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::diarization::take_labels"};

// The ending for a take that goes on without labels: it carries the warning text, where Failed
// carries an error.
TakeLabelOutcome no_take_labels() { return {TakeLabelOutcome::NoLabels{std::string(kSpeakerLabelWarning)}}; }

// The prepared audio travels with the turns so that the main engine later recognises the same
// samples the detection heard.
struct Detected {
  std::vector<float> audio;
  Turns turns;
};

// Detection under the speaker-label engine's lock only; the lock is gone when this returns.
std::variant<Detected, TakeLabelOutcome> detect(const EngineSlot& slot, const TakeAudioPreparer& prepare_audio,
                                                std::optional<std::uint32_t> speaker_count) {
  auto engine = slot->lock();
  if (!*engine) {
    kLog.warn("Diarization engine not available after initialization");
    return no_take_labels();
  }
  kLog.info("Running speaker diarization on full audio");
  // Audio is prepared only once an engine is known to be present. A problem here ends the take as
  // Failed, unlike a detection error, which ends it without labels.
  auto audio = prepare_audio();
  if (!audio) return TakeLabelOutcome{TakeLabelOutcome::Failed{"Diarization resampling failed: " + audio.error()}};
  (*engine)->set_speaker_count(speaker_count);
  auto turns = (*engine)->detect_speaker_turns(*audio);
  if (!turns) {
    kLog.warn("Diarization failed, using normal transcription: {}", turns.error());
    return no_take_labels();
  }
  // An empty turn list also ends here, since it holds no two speakers.
  if (!has_two_speakers(*turns)) {
    kLog.info("Diarization found only 1 speaker, using normal text");
    return no_take_labels();
  }
  return Detected{std::move(*audio), std::move(*turns)};
}

// Smoothed turns and, when the confidence check objects and the long-recording override does not
// cover it, the reason.
std::pair<Turns, std::optional<std::string>> checked_turns(std::uint64_t sample_count, const Turns& detected,
                                                           std::string_view override_line) {
  // The confidence check and the override both judge the smoothed turns, not the detected ones. An
  // overridden reason is logged behind the caller's sentence and then cleared, so the caller
  // treats the turns as accepted.
  Turns turns = smooth_speaker_turns(sample_count, detected);
  auto reason = check_speaker_label_confidence(sample_count, turns);
  if (reason && long_recording_override_applies(speaker_turn_stats(sample_count, turns))) {
    kLog.info("{}{}", override_line, *reason);
    reason.reset();
  }
  return {std::move(turns), std::move(reason)};
}

}  // namespace

// Detection can end the take early, and a missing main engine ends it as Failed. After that,
// rejected turns or a failed segment transcription are not final: the reason is kept in `failure`
// and the already recognised text is mapped over the turns instead. If that fails too, the take
// ends without labels and the details go only to the log.
TakeLabelOutcome diarize_and_transcribe_take(const EngineSlot& main_engine, const EngineSlot& diarization_engine,
                                             const TakeAudioPreparer& prepare_audio,
                                             std::optional<std::uint32_t> speaker_count,
                                             std::string_view recognised_text) {
  auto detection = detect(diarization_engine, prepare_audio, speaker_count);
  if (auto* ended = std::get_if<TakeLabelOutcome>(&detection)) return std::move(*ended);
  const auto& [audio, detected] = std::get<Detected>(detection);

  // Taken only after detect() has returned and released the other engine, then held to the end of
  // the function, through the fallback mapping as well.
  auto engine = main_engine->lock();
  if (!*engine) return {TakeLabelOutcome::Failed{"Engine not initialized for speaker segments"}};
  const std::uint64_t sample_count = audio.size();
  const bool long_recording = is_long_recording(sample_count);

  auto [turns, reason] = checked_turns(sample_count, detected,
                                       "Continuing long speaker-labeled transcription with lower-confidence turns: ");
  std::string failure;
  if (reason) {
    failure = *reason;
  } else {
    if (long_recording) {
      // In a long recording a dominant speaker is only logged here; it does not set `failure`, so
      // transcription goes ahead.
      if (auto distribution = dominant_speaker_reason(turns)) {
        kLog.info("Speaker turn distribution warning ignored for timestamp alignment: {}", *distribution);
      }
    }
    // The timed result is handed on without being inspected here; only the outcome of
    // transcribe_speaker_segments decides whether the fallback runs.
    const auto timed = engine::transcribe_timestamped_with_fallback(**engine, audio);
    auto blocks = transcribe_speaker_segments(**engine, audio, turns, long_recording, timed);
    if (blocks) {
      kLog.info("Diarization found {} speaker segments", blocks->size());
      return {TakeLabelOutcome::Segments{std::move(*blocks)}};
    }
    failure = blocks.error();
  }

  kLog.warn("Primary transcription of speaker turns failed, trying full transcript speaker mapping: {}", failure);
  // The fallback starts again from the detected turns, with its own log sentence for an override,
  // and needs no further recognition because it works on `recognised_text`.
  auto [fallback_turns, fallback_reason] =
      checked_turns(sample_count, detected, "Mapping long transcript with lower-confidence speaker turns: ");
  std::string error;
  if (fallback_reason) {
    error = *fallback_reason;
  } else {
    auto mapped = map_transcript_to_speaker_turns(recognised_text, sample_count, fallback_turns);
    if (mapped) {
      kLog.info("Mapped existing recording transcript into {} speaker segments after ASR fallback", mapped->size());
      return {TakeLabelOutcome::Segments{std::move(*mapped)}};
    }
    error = mapped.error();
  }
  kLog.warn("Could not map existing recording transcript to detected speaker turns: {}", error);
  return no_take_labels();
}

}  // namespace ferrowhistle::diarization
