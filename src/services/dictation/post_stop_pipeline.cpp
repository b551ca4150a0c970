/*
 * Turns a stopped recording into a finished transcription result. The audio is prepared,
 * recognised under the engine lock within time limits, checked for commands, given speaker labels
 * if wanted, cleaned up, then saved and audited. Steps hand on either their value or a failure
 * that ends the run, and audio fit for speaker labels is carried from preparation to labelling.
 * Commands must be found before labelling and clean-up, and saving comes last because it needs the
 * final text.
 */
#include "services/dictation/post_stop_pipeline.h"

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "core/log.h"
#include "services/audio/denoise.h"
#include "services/audio/levels.h"
#include "services/audio/resample.h"
#include "services/audio/take_preparation.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/postprocess.h"
#include "services/cleanup/speaker_segment_chain.h"
#include "services/diarization/labelled_recognition.h"
#include "services/dictation/engine_wait.h"
#include "services/dictation/outcome_checks.h"
#include "services/dictation/recognition_watch.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/dictation/transcription_progress.h"
#include "services/dictation/transcription_save.h"
#include "services/engine/cancel_state.h"
#include "services/engine/speaker_segments.h"
#include "services/whisper/chunk_progress.h"
#include "services/whisper/gpu_probe.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/uuid.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

// The speaker-label engine's audio is always suppressed where the suppressor runs.
constexpr bool kSpeakerAudioDenoised = true;

using RecognisedText = std::expected<std::string, PipelineFailure>;
using Millis = std::chrono::milliseconds;

// The flag parts the two kinds of failure: true for errors in preparation, engine or labelling,
// false when the take held no speech.
PipelineFailure keep(std::string text) { return PipelineFailure{std::move(text), true}; }
PipelineFailure no_speech() { return PipelineFailure{std::string(kNoSpeechDetected), false}; }

std::int64_t ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  // Whole milliseconds, cut off and not rounded: 1.9 ms counts as 1.
  return std::chrono::duration_cast<Millis>(to - from).count();
}

class Progress {
 public:
  explicit Progress(platform::Shell& shell) : shell_(shell) {}
  // The steps below send -1 in place of a fraction while they wait for the engine or add speaker
  // labels.
  void send(float progress, std::optional<std::string_view> text) const {
    emit_transcription_progress(
        shell_, TranscriptionProgress{progress, text ? std::optional<std::string>(*text) : std::nullopt});
  }
  platform::Shell& shell() const { return shell_; }

 private:
  platform::Shell& shell_;
};

// What recognition reaches besides the take.
struct Recogniser {
  // These are references to objects that run() holds or was given, so a Recogniser must not
  // outlive that call.
  Clock& clock;
  const engine::CancelState& cancels;
  const Progress& progress;
  const RecognitionLimitsFor& limits;
};

// The take before its trim, kept when it is what the speaker-label engine is to be given.
using SpeakerAudio = std::optional<std::vector<float>>;

// Finished from what was prepared while the take was recorded when there is that, else made
// from the whole take: the samples are the same either way.
std::expected<std::vector<float>, std::string> prepared_samples(const PostStopTake& take, bool denoise,
                                                                SpeakerAudio& speaker_audio) {
  if (take.preparation) {
    // The prepared audio can serve the speaker-label engine only if noise suppression comes out
    // the same for both uses. When the two answers differ, null is passed, nothing is kept, and
    // the label audio is made from the raw samples later.
    const bool is_speaker_audio =
        take.speaker_labels && audio::suppresses_noise(take.sample_rate, denoise) ==
                                   audio::suppresses_noise(take.sample_rate, kSpeakerAudioDenoised);
    if (auto finished = take.preparation->finish(take.samples, take.sample_rate, denoise,
                                                 is_speaker_audio ? &speaker_audio : nullptr)) {
      return std::move(*finished);
    }
  }
  // Reached when nothing was prepared during the recording, and also when finishing that
  // preparation gave no result.
  return audio::preprocess_take_audio(take.samples, take.sample_rate, denoise);
}

std::expected<std::vector<float>, PipelineFailure> prepare_audio(const PostStopTake& take, bool denoise,
                                                                 SpeakerAudio& speaker_audio) {
  auto prepared = prepared_samples(take, denoise, speaker_audio);
  if (!prepared) return std::unexpected(keep(std::move(prepared.error())));
  // Preparation that succeeds but leaves no samples means silence, so it is answered as no speech
  // and not as an error.
  if (prepared->empty()) return std::unexpected(no_speech());
  return std::move(*prepared);
}

// Both kinds of take wait for a busy engine the same way: polling, with waiting messages and a
// cancel that takes effect within one poll, never without limit.
std::expected<EngineLock, PipelineFailure> lock_engine(const PostStopTake& take, const Recogniser& with) {
  Clock& clock = with.clock;
  const Progress& progress = with.progress;
  EngineWait wait = wait_for_engine(take.engine, clock, with.cancels, [&] { progress.send(-1.0f, kWaitingText); });
  // No lock means either that the wait ran out or that the user cancelled; the log tells them
  // apart, the returned text does not.
  if (!wait.lock) {
    kLog.warn("{} stop: engine still busy after {}ms (cancelled={})", take.system_recording ? "System" : "Window",
              wait.waited_ms, with.cancels.transcription_cancelled());
    return std::unexpected(keep(std::string(kEngineBusyText)));
  }
  kLog.info("[TIMING] finalize_lock_acquired: {}ms (waited {}ms)", ms_between(take.stop_started, clock.steady_now()),
            wait.waited_ms);
  // A long wait may have left the waiting text on the page, so the finalizing text is put back. A
  // wait of exactly 1000 ms does not trigger this.
  if (wait.waited_ms > 1000) progress.send(0.1f, kFinalizingText);
  // Holding the lock does not prove there is an engine: the slot is empty after a stuck
  // recognition was given up, for one. Checking under the lock means the engine cannot be taken
  // away between this test and its use.
  if (!**wait.lock) return std::unexpected(keep(std::string(kEngineNotInitializedText)));
  return std::move(*wait.lock);
}

// What the engine worked out for the take while it recorded, when the take was prepared then.
std::shared_ptr<engine::TakeAhead> ahead_of(const PostStopTake& take) {
  return take.preparation ? take.preparation->ahead() : nullptr;
}

RecognisedText engine_text(engine::EngineResult<std::string> recognised) {
  if (!recognised) return std::unexpected(keep("Transcription failed: " + recognised.error()));
  return std::move(*recognised);
}

// Recognises `speech` with the locked engine within the limits for its length. An engine that
// stopped answering leaves its slot, with the GPU turned off when it ran there (a driver that hangs
// would hang the next load too): the next take loads a fresh one, as after an idle unload.
RecognisedText recognise_in_time(
    EngineLock& engine, std::vector<float> speech, const Recogniser& with,
    std::function<engine::EngineResult<std::string>(const engine::SpeechEngine&, std::span<const float>)> recognise) {
  // Measured on the prepared speech, not the whole recording, so silence that was trimmed away
  // earns no extra time.
  const double seconds = static_cast<double>(speech.size()) / audio::kTargetRate;
  const RecognitionLimits limits = with.limits(seconds);
  WatchedRecognition watched = recognise_within(
      *engine,
      [speech = std::move(speech), recognise = std::move(recognise)](const engine::SpeechEngine& on) {
        return recognise(on, speech);
      },
      limits);
  switch (watched.end) {
    case RecognitionEnd::Answered:
      return engine_text(std::move(watched.result));
    case RecognitionEnd::Abandoned:
      // An abandoned recognition leaves the engine in its slot for the next take; only the stuck
      // case goes on to the steps below.
      return std::unexpected(keep(std::string(kEngineTooSlowText)));
    case RecognitionEnd::Stuck:
      break;
  }
  // Has to be asked before the slot is cleared, since the answer comes from the engine itself.
  if ((*engine)->on_gpu()) {
    if (const auto folder = whisper::default_probe_folder()) {
      whisper::turn_gpu_off(*folder, "the speech engine stopped answering on the GPU during a recognition");
    }
  }
  kLog.error("The speech engine is left to its recognition; the next take loads it again");
  *engine = nullptr;  // the recognition's thread keeps it
  return std::unexpected(keep(std::string(kEngineStoppedAnsweringText)));
}

RecognisedText recognise_shortcut_take(const PostStopTake& take, const Recogniser& with, SpeakerAudio& speaker_audio) {
  kLog.info("System stop: no streaming text, falling back to final pass ({:.1f}s audio)", take.duration_secs);
  // Shortcut takes are prepared without noise suppression. Preparing before locking keeps the
  // engine free meanwhile, and lets a silent take end without waiting for it.
  auto prepared = prepare_audio(take, false, speaker_audio);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  kLog.info("System stop: {:.1f}s audio after VAD trim, RMS={:.4f}",
            static_cast<double>(prepared->size()) / audio::kTargetRate, audio::take_rms(*prepared));
  auto engine = lock_engine(take, with);
  if (!engine) return std::unexpected(std::move(engine.error()));
  return recognise_in_time(*engine, std::move(*prepared), with,
                           [&shell = with.progress.shell(), ahead = ahead_of(take)](const engine::SpeechEngine& on,
                                                                                    std::span<const float> speech) {
                             whisper::ScopedChunkProgressSink sink(shell, 0.1f, 0.97f);
                             return on.transcribe_take(speech, ahead.get(), nullptr);
                           });
}

RecognisedText recognise_window_take(const PostStopTake& take, const Recogniser& with, SpeakerAudio& speaker_audio) {
  kLog.info("Full transcription: no streaming text, {:.1f}s audio", take.duration_secs);
  with.progress.send(0.15f, kTranscribingText);
  // Window takes ask for noise suppression, unlike shortcut takes; speaker_audio may be filled
  // here for the labelling step.
  auto prepared = prepare_audio(take, true, speaker_audio);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto engine = lock_engine(take, with);
  if (!engine) return std::unexpected(std::move(engine.error()));
  return recognise_in_time(*engine, std::move(*prepared), with,
                           [&shell = with.progress.shell(), ahead = ahead_of(take)](const engine::SpeechEngine& on,
                                                                                    std::span<const float> speech) {
                             whisper::ScopedChunkProgressSink sink(shell, 0.15f, 0.85f);
                             // The engine call gets a pointer to this reporter, so the reporter
                             // must stay a local of the closure that makes the call.
                             const engine::ProgressReporter progress = full_pass_progress_reporter(shell);
                             return on.transcribe_take(speech, ahead.get(), &progress);
                           });
}

// Segments are present only when labels were made, and the text is then their joined text and no
// longer the recognised one.
struct Labelled {
  std::string text;
  std::optional<std::vector<engine::SpeakerSegment>> segments;
  std::optional<std::string> warning;
};

std::expected<Labelled, PipelineFailure> label_speakers(const PostStopTake& take, std::string text,
                                                        const Progress& progress, SpeakerAudio speaker_audio) {
  Labelled labelled{std::move(text), std::nullopt, take.speaker_label_warning};
  if (!take.speaker_labels) return labelled;
  progress.send(-1.0f, kAddingSpeakerLabelsText);
  // The engine lock from recognition was released when that step returned, so this call is given
  // the slots and not a held lock.
  auto outcome = diarization::diarize_and_transcribe_take(
      take.engine, take.diarization_engine,
      [&]() -> std::expected<std::vector<float>, std::string> {
        // Moves the kept audio out, so this callback must not be asked for it a second time.
        if (speaker_audio) return std::move(*speaker_audio);
        return speaker_label_audio(take.samples, take.sample_rate);
      },
      take.speaker_count, labelled.text);
  if (auto* failed = std::get_if<diarization::TakeLabelOutcome::Failed>(&outcome.value)) {
    // This outcome ends the take as a failure although text was recognised, whereas NoLabels below
    // keeps that text and swaps in its own warning.
    return std::unexpected(keep(std::move(failed->error)));
  }
  if (auto* none = std::get_if<diarization::TakeLabelOutcome::NoLabels>(&outcome.value)) {
    labelled.warning = std::move(none->warning);
    return labelled;
  }
  auto& blocks = std::get<diarization::TakeLabelOutcome::Segments>(outcome.value).blocks;
  std::string joined;
  for (const auto& block : blocks) {
    // The space goes between blocks only: "Hello." and "Hi." become "Hello. Hi.", with nothing in
    // front of the first.
    if (!joined.empty()) joined += ' ';
    joined += block.text;
  }
  labelled.text = std::move(joined);
  labelled.segments = std::move(blocks);
  return labelled;
}

}  // namespace

std::expected<std::vector<float>, std::string> speaker_label_audio(std::span<const float> samples, std::uint32_t rate) {
  // The suppressor works on 48 kHz audio, so its output is resampled from 48000; without it the
  // take's own rate is used. No silence is trimmed here.
  auto resampled = audio::suppresses_noise(rate, kSpeakerAudioDenoised)
                       ? audio::resample_to_16k(audio::denoise_48k(samples), 48000)
                       : audio::resample_to_16k(samples, rate);
  if (!resampled) return std::unexpected(resampled.error().display());
  return audio::highpass_and_normalize(*resampled);
}

std::expected<TranscriptionResult, PipelineFailure> PostStopPipeline::run(const PostStopTake& take) const {
  Clock& clock = clock_;
  // The result's duration_ms counts from here, while the timing log entries count from the moment
  // the take was stopped.
  const auto pipeline_started = clock.steady_now();
  const Progress progress(shell_);
  const Recogniser with{clock, cancels_, progress, limits_};
  progress.send(0.1f, kFinalizingText);
  const std::string source = take.system_recording ? "system_hotkey" : "microphone";

  // No text is streamed during a take: every take takes the full recognition road, on which the
  // engine uses the windows it recognised while the take recorded (transcribe_take).
  SpeakerAudio speaker_audio;
  auto recognised = take.system_recording ? recognise_shortcut_take(take, with, speaker_audio)
                                          : recognise_window_take(take, with, speaker_audio);
  if (!recognised) return std::unexpected(std::move(recognised.error()));

  // The check and the clean-up want a slot they may change, and the take is const, so they work on
  // this copy.
  DatabaseSlot db = take.db;
  // Runs on the text as recognised. A command returns from the switch below, so it is neither
  // labelled, cleaned nor saved.
  const TakeOutcome outcome = check_take_outcome(*recognised, db);
  switch (outcome.kind) {
    case TakeOutcomeKind::NoWords:
      return std::unexpected(no_speech());
    case TakeOutcomeKind::Scratch:
      return scratch_result(source, take.duration_secs);
    case TakeOutcomeKind::VoiceCommand:
      return voice_command_result(source, take.duration_secs, outcome.voice_command.value_or(std::string()));
    case TakeOutcomeKind::Dictation:
      break;
  }

  auto labelled = label_speakers(take, std::move(*recognised), progress, std::move(speaker_audio));
  if (!labelled) return std::unexpected(std::move(labelled.error()));

  kLog.info("[TIMING] postprocess_start: {}ms, raw_text={} chars", ms_between(take.stop_started, clock.steady_now()),
            labelled->text.size());
  const auto options = postprocess_options_from(take.remove_fillers, take.auto_punctuate, take.snippet_expansion,
                                                take.english, take.legal_citations);
  const std::optional<std::string_view> edition =
      take.edition ? std::optional<std::string_view>(*take.edition) : std::nullopt;
  const expander::PlaceholderSources sources{.clipboard = &clipboard_};
  cleanup::CleanupCaches& caches = caches_;
  // Runs on the whole text even when there are speaker segments, because the spelled words come
  // from this pass.
  auto cleaned = cleanup::postprocess_transcript(std::move(labelled->text), caches, db, edition, options,
                                                 cleanup::kDictationRunLabel, true, sources);
  if (labelled->segments) {
    progress.send(0.9f, kCleaningTranscriptText);
    // Each segment is cleaned as well, and the text joined from them replaces the one cleaned as a
    // whole, so that text and segments agree.
    cleanup::postprocess_speaker_segments(*labelled->segments, caches, db, edition, options, true, sources);
    cleaned.text = engine::join_speaker_segments(*labelled->segments);
  }
  // Filtered against the final text: a word spelled in the first pass may be missing after the
  // segments replaced that text.
  auto spelled = words_still_in(std::move(cleaned.spelled_words), cleaned.text);
  kLog.info("[TIMING] postprocess_end: {}ms", ms_between(take.stop_started, clock.steady_now()));
  // Taken before the save, so the time spent storing and auditing is not part of the reported
  // duration.
  const auto duration_ms = static_cast<std::uint64_t>(ms_between(pipeline_started, clock.steady_now()));
  progress.send(1.0f, std::nullopt);

  TranscriptionResult result;
  result.id = uuid::new_v4();
  result.text = std::move(cleaned.text);
  result.created_at = time_text::now_rfc3339_utc();
  result.source = source;
  result.duration_ms = duration_ms;
  result.audio_length_secs = take.duration_secs;
  result.speaker_segments = std::move(labelled->segments);
  result.speaker_label_warning = std::move(labelled->warning);
  // Said first: what the take lacks.
  if (take.microphone_note) {
    result.speaker_label_warning = result.speaker_label_warning
                                       ? joined_warning(take.microphone_note, *result.speaker_label_warning)
                                       : take.microphone_note;
  }
  if (!spelled.empty()) result.spelled_words = std::move(spelled);

  // Called once the text and warnings above are settled; the entry is built from the result's own
  // fields, so those must be complete by now.
  const auto not_saved = save_and_audit_transcription(
      editions_, db,
      TranscriptionToSave{result.id, result.text, result.source, static_cast<std::int64_t>(result.duration_ms),
                          result.audio_length_secs, std::nullopt, "dictation", &paste_.targets},
      take.auto_save, kTranscriptionCompleteEvent, take.duration_secs);
  // The only warning the page shows with a result: it must not take the dictation for saved.
  if (not_saved) result.speaker_label_warning = joined_warning(std::move(result.speaker_label_warning), *not_saved);
  // Also kept in a field of its own, since the joined warning may mix it with notes about the
  // microphone or the labels.
  result.not_saved = not_saved;

  kLog.info("[TIMING] finalize_completed: {}ms, {} chars, processing={}ms",
            ms_between(take.stop_started, clock.steady_now()), result.text.size(), result.duration_ms);
  return result;
}

}  // namespace ferrowhistle::dictation
