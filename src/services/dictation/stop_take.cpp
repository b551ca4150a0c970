/*
 * Turns the recording in progress into a transcription, or into one sentence for the user. stop()
 * claims the take through an atomic flag, and collect() then ends the capture, waits in
 * make_ready() for engine and dictionary, and moves the samples out of the shared recording into a
 * PostStopTake. The pipeline works on that take while stop() blocks for its answer. Where the
 * samples are decides how a failure keeps them: before the move they are saved from the recording,
 * after it from the take. Takes refused as empty or too quiet are not saved.
 */
#include "services/dictation/stop_take.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <utility>

#include "core/log.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/audio/levels.h"
#include "services/audio/microphone.h"
#include "services/audit/edition_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/engine_wait.h"
#include "services/dictation/keep_take.h"
#include "services/dictation/post_stop_pipeline.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/dictation/transcription_progress.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_reload.h"
#include "services/paste/paste_state.h"
#include "util/trim.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

using Collected = std::expected<PostStopTake, std::string>;

Collected refuse_stop(std::string_view text) { return std::unexpected(std::string(text)); }

void log_audio_stats(std::span<const float> samples) {
  float max = 0.0f;
  double sum = 0.0;
  for (float sample : samples) {
    max = std::max(max, std::fabs(sample));
    sum += std::fabs(sample);
  }
  kLog.info("Audio stats: max={:.6f}, avg={:.6f}", max, sum / static_cast<double>(samples.size()));
}

}  // namespace

std::string microphone_stopped_note(double kept_seconds) {
  return fmt::format("The microphone stopped after {:.1f} s; the rest was not recorded.", kept_seconds);
}

// The buffer's lock is held only for the emptiness check and is released before the microphone is
// asked for its device name.
std::optional<std::string> nothing_recorded(const Recording& recording, audio::Microphone& microphone) {
  if (!recording.audio_buffer->lock()->empty()) return std::nullopt;
  const std::string device = microphone.input_status().active_device;
  kLog.warn("The take was stopped before the microphone{} sent any sound: nothing was recorded",
            device.empty() ? std::string() : " (" + device + ")");
  return std::string(kNothingRecordedText);
}

// Runs on every way out of a stop, so it goes by the recording flag: once that reads false there
// is nothing left to release.
ReleaseGuard::~ReleaseGuard() {
  if (!recording_.is_recording->get()) return;
  kLog.warn("Stop ended before capture was released; releasing the microphone now");
  release_microphone(recording_, microphone_);
}

// Answers the dictionary's category, or the sentence for the user. The order matters: the first
// engine start is waited for, then an unloaded engine is loaded again, and only then is the
// category applied to the engine.
std::expected<std::optional<std::string>, std::string> TakeStop::make_ready() const {
  AppState& state = state_;
  engine_init::EngineLifecycle& life = dictation_.engine_life;
  // A take pressed before the engine was ready: recognised as soon as it is. An engine start that
  // fails (or a cancel, or the limit) leaves none, and the take is kept below.
  if (!life.engine_first_ready.happened() && dictation_.engine_start_state.engine_on_its_way()) {
    emit_transcription_progress(shell_, TranscriptionProgress{-1.0F, std::string(kEngineGettingReadyText)});
    kLog.info("The take waits for the speech engine to be ready");
    const auto began = runtime_.clock().steady_now();
    // A false answer without a cancel does not end the stop here. It falls through to the reload
    // below, whose failure is what keeps the take as a file.
    const bool ready = wait_for_engine_start(dictation_.engine_start_state, life.engine_first_ready, runtime_.clock(),
                                             dictation_.cancels);
    kLog.info("The speech engine {} after the take waited {}ms", ready ? "is ready" : "did not start",
              std::chrono::duration_cast<std::chrono::milliseconds>(runtime_.clock().steady_now() - began).count());
    // A cancel drops the take: its samples are not kept, although the cancel may not have emptied
    // them yet when the wait sees it.
    if (!ready && dictation_.cancels.transcription_cancelled()) return std::unexpected(std::string(kNotReadyHeadline));
  }
  if (auto reloaded = engine_init::reload_engine_after_idle_unload(
          state.engine, state.db, life, dictation_.engine_start_state.gpu_start, runtime_.clock());
      !reloaded) {
    return std::unexpected(keep_untranscribed_take(dictation_.recording, kNotReadyHeadline,
                                                   "engine load failed: " + reloaded.error(),
                                                   KeepFolders::current(dictation_.temp_audio)));
  }
  life.mark_used(runtime_.clock());
  auto category =
      dictionary::ensure_edition_dictionary(state.db, std::nullopt, "stop_recording_and_transcribe", application_id_);
  if (!category) {
    return std::unexpected(keep_untranscribed_take(dictation_.recording, kNotReadyHeadline,
                                                   "dictionary not ready: " + category.error(),
                                                   KeepFolders::current(dictation_.temp_audio)));
  }
  engine_init::apply_edition_category(state.engine, *category);
  return std::move(*category);
}

// The flag is cleared first and set again only after a successful preparation, so each early
// return leaves the take without labels but with a warning.
void TakeStop::settle_speaker_labels(PostStopTake& take) const {
  if (!take.speaker_labels) return;
  take.speaker_labels = false;
  if (!speaker_labels_.ready || !speaker_labels_.ready()) {
    kLog.info("Speaker labels requested but not set up; keeping the take without labels");
    take.speaker_label_warning = std::string(kSpeakerLabelsNotSetUpWarning);
    return;
  }
  // A missing prepare hook counts as a failure with an empty reason, which selects the general
  // warning below. A reason such as "Model missing" would give "Model missing; Your transcript is
  // still available without speaker labels."
  auto prepared = speaker_labels_.prepare ? speaker_labels_.prepare()
                                          : std::expected<void, std::string>(std::unexpected(std::string()));
  if (prepared) {
    take.speaker_labels = true;
    return;
  }
  kLog.warn("Speaker label setup failed, keeping the take without labels: {}", prepared.error());
  const std::string_view reason = text::trim_white_space(prepared.error());
  take.speaker_label_warning =
      reason.empty() ? std::string(
                           "Speaker labels could not be added for this recording. Your transcript is still "
                           "available.")
                     : std::string(reason) + "; Your transcript is still available without speaker labels.";
}

Collected TakeStop::collect(const StopOptions& options, std::optional<ReleaseGuard>& guard) const {
  AppState& state = state_;
  Clock& clock = runtime_.clock();
  // Cleared before anything waits, so that a cancel left from an earlier take does not drop this
  // one; a cancel from here on counts.
  dictation_.cancels.clear_transcription_cancel();
  PostStopTake take;
  take.stop_started = clock.steady_now();
  kLog.info("[TIMING] stop_pressed: 0ms, stopping recording");
  Recording& recording = dictation_.recording;
  recording.stop_requested->store(true);
  // Returns before the guard is engaged, so a stop without a recording does not touch the
  // microphone.
  if (!recording.is_recording->get()) return refuse_stop(kNotRecordingText);

  // The microphone keeps recording meanwhile: the last words of the take belong to it. One that
  // stopped by itself has nothing more to give.
  guard.emplace(recording, dictation_.microphone);
  if (!recording.stream_stops->stopped_during_take()) clock.sleep_for(kStopTail);
  // Released before make_ready(), which may wait long for the engine: the microphone must not stay
  // on meanwhile.
  release_microphone(recording, dictation_.microphone);
  // Asked again after the tail, because the microphone may also have stopped by itself during that
  // wait.
  const bool microphone_stopped = recording.stream_stops->stopped_during_take();

  // Must come before the samples are moved out: its failures save the take from the recording's
  // buffer, which would be empty by then.
  auto edition = make_ready();
  if (!edition) return std::unexpected(std::move(edition.error()));
  take.system_recording = recording.system_recording->load();

  // Swaps an empty buffer in under the lock, so the samples change owner in one step and the next
  // take does not find them.
  take.samples = std::exchange(*recording.audio_buffer->lock(), {});
  take.preparation = std::exchange(*dictation_.take_preparation.lock(), nullptr);
  take.sample_rate = recording.sample_rate->get();
  // A sample rate of zero gives a duration of zero instead of a division by zero. For example,
  // 24000 samples at 16000 Hz are 1.5 s.
  take.duration_secs =
      take.sample_rate == 0 ? 0.0 : static_cast<double>(take.samples.size()) / static_cast<double>(take.sample_rate);
  kLog.info("Recorded {} samples ({:.2f}s) at {} Hz", take.samples.size(), take.duration_secs, take.sample_rate);
  if (take.samples.empty()) {
    kLog.warn("No audio recorded: the microphone sent no sound between the take's start and its stop");
    return refuse_stop(microphone_stopped ? kMicrophoneStoppedEmptyText : kNoAudioText);
  }
  if (microphone_stopped) {
    kLog.warn("The microphone stopped by itself during the take: the take keeps its {:.2f} s", take.duration_secs);
    take.microphone_note = microphone_stopped_note(take.duration_secs);
  }
  log_audio_stats(take.samples);
  const float rms = audio::take_rms(take.samples);
  kLog.info("Audio RMS level: {:.6f}", rms);
  // The samples already belong to the local take, so a refusal here drops them. An RMS of 0.0005
  // is refused, while exactly 0.001 passes.
  if (rms < kQuietRms) return refuse_stop(kTooQuietText);

  take.engine = state.engine;
  take.finalizer_engine = state.finalizer_engine;
  take.diarization_engine = state.diarization_engine;
  take.db = state.db;
  take.edition = std::move(*edition);
  // Absent options mean on for punctuation and saving, and off for speaker labels. Speaker count,
  // snippets and fillers are passed on still unset, for the pipeline to resolve.
  take.auto_punctuate = options.auto_punctuate.value_or(true);
  take.auto_save = options.auto_save.value_or(true);
  take.english = is_english_language(dictation_.engine_life);
  take.legal_citations = cleanup_.legal_citations.load();
  take.finalizer_ready = state.finalizer_engine->lock()->get() != nullptr;
  if (take.finalizer_ready) {
    kLog.info("Hybrid mode: Whisper finalizer is ready");
  } else {
    kLog.info("Hybrid mode: Whisper finalizer not available, using primary engine only");
  }
  take.speaker_count = options.speaker_count;
  take.snippet_expansion = options.snippet_expansion;
  take.remove_fillers = options.remove_fillers;
  take.speaker_labels = options.speaker_diarization.value_or(false);
  settle_speaker_labels(take);
  return take;
}

std::expected<TranscriptionResult, std::string> TakeStop::stop(const StopOptions& options) const {
  bool expected = false;
  // Only one caller can change the flag from false to true; a second stop meanwhile is refused
  // without touching the recording. The flag stays set until the pipeline has finished and a
  // failed take has been saved.
  if (!takes_.processing.compare_exchange_strong(expected, true))
    return std::unexpected(std::string(kNotRecordingText));
  struct ClearProcessing {
    std::atomic<bool>& processing;
    ~ClearProcessing() { processing.store(false); }
  } clear_processing{takes_.processing};
  // Dropped before the flag is cleared: the microphone is off before another take may start.
  std::optional<ReleaseGuard> guard;
  auto collected = collect(options, guard);
  if (!collected) return std::unexpected(std::move(collected.error()));

  // Shared with the job, so that the samples outlive a job that ended abnormally.
  auto take = std::make_shared<PostStopTake>(std::move(*collected));
  Clock& clock = runtime_.clock();
  const PostStopPipeline pipeline(shell_, clipboard_, paste_, caches_, editions_, dictation_.cancels, clock,
                                  recognition_limits_);
  std::expected<TranscriptionResult, PipelineFailure> outcome;
  try {
    // The job borrows the pipeline from this stack frame, so get() has to wait for it here. It
    // also rethrows what the job threw.
    outcome = runtime_.run_blocking([take, &pipeline] { return pipeline.run(*take); }).get();
  } catch (const std::exception& error) {
    // An exception says nothing about the sound itself, so the take is marked to be kept.
    outcome = std::unexpected(PipelineFailure{fmt::format("Task failed: {}", error.what()), true});
  }
  if (outcome) {
    // Only successful takes are counted. The time runs from the stop's press, so it includes the
    // microphone's tail and any wait for the engine.
    dictation_.engine_life.take_speed.take_recognised(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - take->stop_started).count());
    return std::move(*outcome);
  }
  PipelineFailure& failure = outcome.error();
  // The pipeline decides whether the recording is worth a file; if not, its text alone is the
  // answer.
  if (!failure.keep_take) return std::unexpected(std::move(failure.text));
  return std::unexpected(keep_untranscribed_samples(take->samples, take->sample_rate, failure.text, failure.text,
                                                    KeepFolders::current(dictation_.temp_audio)));
}

}  // namespace ferrowhistle::dictation
