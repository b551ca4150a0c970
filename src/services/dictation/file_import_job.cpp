/*
 * Turns an audio file into a saved transcript. The decoder pushes blocks into a sink that
 * resamples them, recognition runs over the finished samples with or without speaker labels, and
 * the text is then cleaned, saved and returned. A cancel is looked for between the steps until
 * commit_file_import, after which the import runs to its end. Failures before that point return a
 * sentence and save nothing, while labels that fail leave a warning beside the plain text.
 */
#include "services/dictation/file_import_job.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>

#include "core/log.h"
#include "services/audio/resample.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/speaker_segment_chain.h"
#include "services/diarization/labelled_recognition.h"
#include "services/diarization/speaker_mapping.h"
#include "services/dictation/transcription_progress.h"
#include "services/dictation/transcription_save.h"
#include "services/engine/cancel_state.h"
#include "services/engine/speaker_segments.h"
#include "services/file_import/decode_audio_file.h"
#include "services/whisper/chunk_progress.h"
#include "util/time_text.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};
// Recognition reports up to this value, below the 0.88 shown when the cleaning begins, so the bar
// does not run backwards.
constexpr float kRecognitionEnd = 0.85F;
constexpr std::string_view kSavedByApp = "Ferrowhistle";

using Failure = std::unexpected<std::string>;

constexpr std::string_view kNotConverted =
    "The sound of that file could not be converted for recognition; save it again as a standard WAV or MP3 file, "
    "then import that.";

Failure cancelled() { return Failure(std::string(engine::kImportCancelledText)); }

void progress(platform::Shell& shell, float value, std::optional<std::string_view> text) {
  emit_transcription_progress(shell,
                              TranscriptionProgress{value, text ? std::optional<std::string>(*text) : std::nullopt});
}

// The file's sound at 16 kHz, converted block by block as the file is read, so that the whole
// file is never held at its own rate: a long recording is held in memory about once.
class SamplesAt16k final : public file_import::MonoSink {
 public:
  // Has to come before append and finish, as it makes the resampler both use. The expected length
  // only reserves memory: 441000 samples at 44100 Hz become 160000 at 16 kHz, plus 64 spare. An
  // unknown length or a rate of 0 skips the reservation.
  void begin(std::uint32_t sample_rate, std::size_t expected_samples) override {
    resampler_.emplace(sample_rate);
    if (expected_samples > 0 && sample_rate > 0) {
      samples_.reserve(static_cast<std::size_t>(
                           std::llround(static_cast<double>(expected_samples) * audio::kTargetRate / sample_rate)) +
                       64);
    }
  }
  void append(std::span<const float> block) override {
    // append has no way to answer, so the first failure is kept, later blocks are ignored and
    // finish reports it.
    if (failure_) return;
    if (auto pushed = resampler_->push(block, samples_); !pushed) failure_ = pushed.error();
  }
  std::expected<std::vector<float>, std::string> finish() {
    if (!failure_) {
      // Lets the resampler write out what it still holds; without this the end of the sound could
      // be missing.
      if (auto finished = resampler_->finish(samples_); !finished) failure_ = finished.error();
    }
    if (failure_) {
      kLog.warn("Resampling failed: {}", failure_->display());
      return Failure(std::string(kNotConverted));
    }
    // Moves the samples out, so finish is good for one call per file.
    return std::move(samples_);
  }

 private:
  std::optional<audio::StreamResampler> resampler_;
  std::vector<float> samples_;
  std::optional<audio::AudioFailure> failure_;
};

struct Recognised {
  std::string text;
  // Set when speakers could be labelled. Without it, text stands alone and warning may say why.
  std::optional<std::vector<engine::SpeakerSegment>> segments;
  std::optional<std::string> warning;
};

std::expected<std::string, std::string> recognise_whole_file(platform::Shell& shell, const FileImportJob& job,
                                                             const std::vector<float>& samples) {
  // With labels, detection has used the bar up to 0.72, leaving 0.13 for recognition; without them
  // there is 0.35. Halfway through, the bar stands at 0.785 or 0.675.
  const float start = job.labels_active ? 0.72F : 0.5F;
  const float span = kRecognitionEnd - start;
  // Held until the function returns, so anyone else wanting the engine waits for the whole
  // transcription. The slot may be empty, hence the check that follows.
  auto engine = job.engine->lock();
  if (!*engine) return Failure("Engine not initialized");
  const whisper::ScopedChunkProgressSink sink(shell, start, kRecognitionEnd);
  const engine::ProgressReporter reporter = [&](float fraction, std::optional<std::string_view> status) {
    progress(shell, start + fraction * span, status);
  };
  auto text = (*engine)->transcribe_with_progress(samples, reporter);
  if (!text) return Failure("Transcription failed: " + text.error());
  return std::move(*text);
}

// Joins the segments' texts with single spaces. The result is empty exactly when every segment's
// text is, which recognise uses to detect labels without words.
std::string plain_text_of(const std::vector<engine::SpeakerSegment>& segments) {
  std::string text;
  for (const auto& segment : segments) {
    if (!text.empty()) text += ' ';
    text += segment.text;
  }
  return text;
}

// Recognition with the speaker-label step when labels are active. Labels that cannot be made
// leave the whole file's text and the warning.
std::expected<Recognised, std::string> recognise(platform::Shell& shell, const engine::CancelState& cancels,
                                                 const FileImportJob& job, const std::vector<float>& samples) {
  Recognised recognised;
  // Starts with the warning the job brought; the label outcomes below may replace or clear it.
  recognised.warning = job.warning;
  std::optional<diarization::Turns> turns;
  if (job.labels_active) {
    progress(shell, -1.0F, "Detecting speakers and transcribing...");
    auto outcome =
        diarization::diarize_and_transcribe_file(job.engine, job.diarization_engine, samples, job.speaker_count);
    // Asked before the outcome is read, so that a cancelled run is not treated as a labelling
    // failure and recognised again.
    if (cancels.file_import_cancel_requested()) return cancelled();
    // Segments already carry their text, so recognition can end here. TurnsOnly has speaker turns
    // without text and NoLabels has a warning alone; both go on to the whole-file recognition
    // below.
    if (auto* labelled = std::get_if<diarization::FileLabelOutcome::Segments>(&outcome.value)) {
      progress(shell, 0.78F, "Formatting speaker labels...");
      std::string text = plain_text_of(labelled->blocks);
      if (!text.empty()) {
        recognised.text = std::move(text);
        recognised.segments = std::move(labelled->blocks);
        return recognised;
      }
      // Labels without any text would save an empty transcript: the whole file is recognised
      // again and kept without labels.
      kLog.warn("Speaker segments came back without text; using the whole-file transcript without labels");
      recognised.warning = engine::speaker_label_failure_warning();
    } else if (auto* turns_only = std::get_if<diarization::FileLabelOutcome::TurnsOnly>(&outcome.value)) {
      progress(shell, 0.72F, "Aligning speaker labels...");
      turns = std::move(turns_only->turns);
    } else {
      recognised.warning = std::get<diarization::FileLabelOutcome::NoLabels>(outcome.value).warning;
    }
  }

  auto text = recognise_whole_file(shell, job, samples);
  if (!text) return std::unexpected(std::move(text.error()));
  recognised.text = std::move(*text);
  if (!turns) return recognised;
  // Lays the whole text over the detected turns, with the sample count giving the length of the
  // sound.
  auto mapped = diarization::map_transcript_to_speaker_turns(recognised.text, samples.size(), *turns);
  if (mapped) {
    kLog.info("Mapped final imported transcript into {} speaker segments after ASR fallback", mapped->size());
    recognised.segments = std::move(*mapped);
    // The labels were made after all, so a warning the job came with is dropped too.
    recognised.warning.reset();
  } else {
    kLog.warn("Could not map final imported transcript to detected speaker turns: {}", mapped.error());
    recognised.warning = engine::speaker_label_failure_warning();
  }
  return recognised;
}

// What the clean-up and the save reach.
struct ImportSinks {
  platform::Clipboard& clipboard;
  audit::EditionState& editions;
  cleanup::CleanupCaches& caches;
};

std::expected<TranscriptionResult, std::string> run_marked(platform::Shell& shell, engine::CancelState& cancels,
                                                           const FileImportJob& job, const ImportSinks& sinks) {
  progress(shell, 0.1F, "Loading file...");
  SamplesAt16k converted;
  auto decoded = file_import::decode_audio_file(job.path, converted);
  if (!decoded) {
    kLog.warn("Failed to import file: {}", decoded.error().display());
    return Failure(decoded.error().sentence());
  }
  // Uses the decoder's own count and rate, not the converted samples: 441000 samples at 44100 Hz
  // are 10 s.
  const double audio_length_secs = static_cast<double>(decoded->samples) / static_cast<double>(decoded->sample_rate);
  kLog.info("Loaded {} samples ({:.2f}s) at {} Hz", decoded->samples, audio_length_secs, decoded->sample_rate);

  progress(shell, 0.3F, "Processing audio...");
  auto samples = converted.finish();
  if (!samples) return std::unexpected(std::move(samples.error()));

  progress(shell, 0.5F, kTranscribingText);
  if (cancels.file_import_cancel_requested()) return cancelled();
  // The reported duration covers recognition and cleaning, not the loading and conversion before.
  const auto started = std::chrono::steady_clock::now();

  auto recognised = recognise(shell, cancels, job, *samples);
  if (!recognised) return std::unexpected(std::move(recognised.error()));
  if (cancels.file_import_cancel_requested()) return cancelled();
  // The sound is no longer needed; a long file's samples need not outlive recognition.
  std::vector<float>().swap(*samples);

  progress(shell, 0.88F, kCleaningTranscriptText);
  const std::optional<std::string_view> edition =
      job.edition ? std::optional<std::string_view>(*job.edition) : std::nullopt;
  const expander::PlaceholderSources sources{.clipboard = &sinks.clipboard};
  cleanup::CleanupCaches& caches = sinks.caches;
  auto cleaned = cleanup::postprocess_transcript(std::move(recognised->text), caches, job.db, edition, job.options,
                                                 cleanup::kFileRunLabel, !job.labels_requested, sources);
  // The segments are cleaned one by one and joined again, replacing the cleaned whole text, so
  // that the result's text and its segments agree.
  if (recognised->segments) {
    cleanup::postprocess_speaker_segments(*recognised->segments, caches, job.db, edition, job.options, false, sources);
    cleaned.text = engine::join_speaker_segments(*recognised->segments);
  }
  // Checked against the final text, because the joined segments may have replaced the one these
  // words were found in.
  auto spelled = words_still_in(std::move(cleaned.spelled_words), cleaned.text);
  const auto duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());

  // The last point where a cancel can end the import. It must stay ahead of the save, or a
  // cancelled import would still be stored.
  if (!cancels.commit_file_import()) return cancelled();
  progress(shell, 1.0F, std::nullopt);

  TranscriptionResult result;
  result.source = file_import_source(job.path);
  result.id = uuid::new_v4();
  result.created_at = time_text::now_rfc3339_utc();
  result.text = std::move(cleaned.text);
  result.duration_ms = duration_ms;
  result.audio_length_secs = audio_length_secs;
  result.speaker_segments = std::move(recognised->segments);
  result.speaker_label_warning = std::move(recognised->warning);
  if (!spelled.empty()) result.spelled_words = std::move(spelled);

  // A failed save does not fail the import: the text is returned all the same, with the reason in
  // not_saved and added to any label warning.
  const auto not_saved = save_and_audit_transcription(
      sinks.editions, job.db,
      TranscriptionToSave{result.id, result.text, result.source, static_cast<std::int64_t>(result.duration_ms),
                          result.audio_length_secs, std::string(kSavedByApp), "import"},
      job.save, kFileImportEvent, audio_length_secs);
  // As for a dictation: the page must not take an unsaved import for saved.
  if (not_saved) result.speaker_label_warning = joined_warning(std::move(result.speaker_label_warning), *not_saved);
  result.not_saved = not_saved;
  kLog.info("File transcription complete in {}ms: {} chars", result.duration_ms, result.text.size());
  return result;
}

}  // namespace

// Keeps the file name without its folders: "music/talk.mp3" gives "file:talk.mp3". A name that is
// not valid UTF-8 gives "file:unknown".
std::string file_import_source(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return "file:" + (utf8::is_valid(name) ? name : std::string("unknown"));
}

std::expected<TranscriptionResult, std::string> FileImport::run(const FileImportJob& job) const {
  // A local object, so the mark lasts through the whole run and ends on every way out of it.
  const engine::FileImportThreadMark mark(cancels_);
  return run_marked(shell_, cancels_, job, ImportSinks{clipboard_, editions_, caches_});
}

}  // namespace ferrowhistle::dictation
