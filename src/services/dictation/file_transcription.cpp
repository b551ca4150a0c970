/*
 * Carries one audio import from the page's request to its result. The entry point takes the import
 * lock and sets the import state, a guard turns exceptions into messages, and the inner step
 * readies the engine and the dictionary, settles speaker labels and runs the job. The state is set
 * before the work and ended after it, because what it holds at the end decides whether a failure
 * is told as a cancel.
 */
#include "services/dictation/file_transcription.h"

#include <exception>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "core/log.h"
#include "services/app_state/app_state.h"
#include "services/diarization/diarization_state.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/file_import_job.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/take_failures.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/cancel_state.h"
#include "services/engine/speaker_segments.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/engine_init/engine_reload.h"
#include "services/paste/paste_desk.h"
#include "util/trim.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};
constexpr std::string_view kOutOfMemory =
    "There was not enough memory to transcribe that file; close other programs, or split the file into shorter "
    "ones, then import again.";

// Labels requested: makes sure they can be made, else says why the transcript comes without.
void prepare_labels(const FileTranscriptionAreas& areas, FileImportJob& job) {
  if (!diarization_engine_ready(areas.state.diarization_engine)) {
    kLog.info("Speaker labels requested but not set up; keeping the take without labels");
    job.warning = std::string(kSpeakerLabelsNotSetUpWarning);
    // Only labels_active is cleared: labels_requested stays true, so the job still carries both
    // the wish and the reason it was not met.
    job.labels_active = false;
    return;
  }
  // A ready slot is not enough, as this setup can still fail; the import then goes on without
  // labels instead of ending.
  const auto prepared = diarization::prepare_speaker_labels(areas.shell, areas.state, areas.diarization);
  if (prepared) return;
  kLog.warn("Speaker label setup failed, importing without labels: {}", prepared.error());
  job.labels_active = false;
  // An error of nothing but white space gives the stock warning, while "Model missing. " becomes
  // "Model missing. Your transcript is still available without speaker labels."
  const std::string_view reason = text::trim_white_space(prepared.error());
  job.warning = reason.empty() ? std::string(engine::kSpeakerLabelFailureWarning)
                               : std::string(reason) + " Your transcript is still available without speaker labels.";
}

// Everything after the import state is set; the caller resets it on every path.
std::expected<TranscriptionResult, std::string> import_file(const FileTranscriptionAreas& areas,
                                                            const FileTranscriptionRequest& request) {
  AppState& state = areas.state;
  if (auto reloaded = engine_init::reload_engine_after_idle_unload(state.engine, state.db, areas.life,
                                                                   areas.engine_start.gpu_start, areas.clock);
      !reloaded) {
    return std::unexpected(engine_not_ready("transcribe_file", reloaded.error()));
  }
  areas.life.mark_used(areas.clock);
  auto edition = dictionary::ensure_edition_dictionary(state.db, std::nullopt, "transcribe_file");
  if (!edition) return std::unexpected(library_not_ready("transcribe_file", edition.error()));
  // Has to come before the job is built, which moves the edition's text out of this value.
  engine_init::apply_edition_category(state.engine, *edition);

  FileImportJob job{.path = request.path,
                    .edition = std::move(*edition),
                    .speaker_count = request.speaker_count,
                    .warning = std::nullopt,
                    .engine = state.engine,
                    .diarization_engine = state.diarization_engine,
                    .db = state.db,
                    .options = request.options,
                    .labels_active = request.labels_requested,
                    .labels_requested = request.labels_requested,
                    .save = request.save};
  // Must run before the job does: it may change labels_active and warning, and run() takes the job
  // as const.
  if (request.labels_requested) prepare_labels(areas, job);
  const FileImport import(areas.shell, areas.cancels, areas.paste_desk.clipboard, areas.editions, areas.caches);
  return import.run(job);
}

// A job that ends by throwing is reported, never left unanswered.
std::expected<TranscriptionResult, std::string> guarded_import(const FileTranscriptionAreas& areas,
                                                               const FileTranscriptionRequest& request) {
  try {
    return import_file(areas, request);
  } catch (const std::bad_alloc&) {
    kLog.warn("The import ran out of memory");
    return std::unexpected(std::string(kOutOfMemory));
  } catch (const std::exception& error) {
    return std::unexpected("Task failed: " + std::string(error.what()));
  }
}

}  // namespace

std::expected<TranscriptionResult, std::string> transcribe_file(const FileTranscriptionAreas& areas,
                                                                const FileTranscriptionRequest& request) {
  // A second import waits here before it touches the import state, so that state belongs to one
  // import at a time.
  const std::lock_guard lock(areas.dictation.file_import);
  areas.cancels.begin_file_import();
  auto outcome = guarded_import(areas, request);
  const auto left = areas.cancels.end_file_import();
  // Only a failure is reworded: an import that finished although a cancel came in late keeps its
  // transcript.
  if (!outcome && left == engine::FileImportState::CancelRequested) {
    outcome = std::unexpected(std::string(engine::kImportCancelledText));
  }
  return outcome;
}

}  // namespace ferrowhistle::dictation
