// Transcribing an audio file chosen by the user, and cancelling it.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "commands/transcription_args.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/database/database_error.h"
#include "services/diarization/diarization_state.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/file_import_job.h"
#include "services/dictation/import_folder.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/cancel_state.h"
#include "services/engine/speaker_segments.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/engine_init/engine_reload.h"
#include "services/file_import/file_type.h"
#include "services/paste/paste_desk.h"
#include "util/trim.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

struct FileRequest {
  std::string path;
  bool labels_requested = false;
  bool save = true;
  std::optional<std::uint32_t> speaker_count;
  cleanup::PostprocessOptions options;
};

// Labels requested: makes sure they can be made, else says why the transcript comes without.
void prepare_labels(CommandContext& context, dictation::FileImportJob& job) {
  if (!dictation::diarization_engine_ready(context.state.diarization_engine)) {
    kLog.info("Speaker labels requested but not set up; keeping the take without labels");
    job.warning = std::string(dictation::kSpeakerLabelsNotSetUpWarning);
    job.labels_active = false;
    return;
  }
  const auto prepared =
      diarization::prepare_speaker_labels(context.shell(), context.state, context.areas.diarization());
  if (prepared) return;
  kLog.warn("Speaker label setup failed, importing without labels: {}", prepared.error());
  job.labels_active = false;
  const std::string_view reason = text::trim_white_space(prepared.error());
  job.warning = reason.empty() ? std::string(engine::kSpeakerLabelFailureWarning)
                               : std::string(reason) + " Your transcript is still available without speaker labels.";
}

// Everything after the import state is set; the caller resets it on every path.
std::expected<dictation::TranscriptionResult, std::string> import_file(CommandContext& context,
                                                                       const FileRequest& request) {
  AppState& state = context.state;
  Clock& clock = context.runtime.clock();
  engine_init::EngineLifecycle& life = context.areas.engine_life();
  if (auto reloaded = engine_init::reload_engine_after_idle_unload(state.engine, state.db, life,
                                                                   context.areas.engine_start_state().gpu_start, clock);
      !reloaded) {
    return std::unexpected(std::move(reloaded.error()));
  }
  life.mark_used(clock);
  auto edition = dictionary::ensure_edition_dictionary(state.db, std::nullopt, "transcribe_file");
  if (!edition) return std::unexpected(std::move(edition.error()));
  engine_init::apply_edition_category(state.engine, *edition);

  dictation::FileImportJob job{.path = request.path,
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
  if (request.labels_requested) prepare_labels(context, job);
  const dictation::FileImport import(context.shell(), context.areas.cancels(), context.areas.paste_desk().clipboard,
                                     context.areas.audit(), context.areas.cleanup_caches());
  return import.run(job);
}

// A job that ends by throwing is reported, never left unanswered.
std::expected<dictation::TranscriptionResult, std::string> guarded_import(CommandContext& context,
                                                                          const FileRequest& request) {
  try {
    return import_file(context, request);
  } catch (const std::exception& error) {
    return std::unexpected("Task failed: " + std::string(error.what()));
  }
}

constexpr auto kTranscribeFile =
    command("transcribe_file", Task, transcription_result, required<std::string>("filePath"),
            optional<bool>("speakerDiarization"), optional<bool>("autoSave"), optional<std::uint32_t>("speakerCount"),
            kPostprocessArgs);
// The whole import runs on the blocking pool: it waits for the import lock, loads models and
// decodes, none of which may hold the threads that deliver page calls.
void transcribe_file(CommandContext& context, const Args<kTranscribeFile>& args, Reply reply) {
  FileRequest request{.path = args.get<"filePath">(),
                      .labels_requested = args.get<"speakerDiarization">().value_or(false),
                      .save = args.get<"autoSave">().value_or(true),
                      .speaker_count = args.get<"speakerCount">(),
                      .options = read_postprocess_options(args, context.areas.engine_life(), context.areas.cleanup())};
  kLog.info("Transcribing file ({} chars of path)", request.path.size());
  context.runtime.spawn_blocking([&context, request = std::move(request), reply = std::move(reply)] {
    const std::lock_guard lock(context.areas.dictation().file_import);
    engine::CancelState& cancels = context.areas.cancels();
    cancels.begin_file_import();
    auto outcome = guarded_import(context, request);
    const auto left = cancels.end_file_import();
    if (!outcome && left == engine::FileImportState::CancelRequested) {
      outcome = std::unexpected(std::string(engine::kImportCancelledText));
    }
    if (!outcome) {
      reply(std::unexpected(std::move(outcome.error())));
      return;
    }
    reply(json_answer(dictation::to_json(*outcome)));
  });
}

constexpr auto kCancelFileImport = command("cancel_file_import", Inline, flag);
// Runs on the calling thread: one compare-and-swap, so the page gets its answer at once.
CommandResult cancel_file_import(CommandContext& context, const Args<kCancelFileImport>&) {
  const bool accepted = context.areas.cancels().request_file_import_cancel();
  kLog.info("File import: cancel requested, accepted={}", accepted);
  return json_answer(nlohmann::json(accepted));
}

constexpr Field kAudioImportOptionFields[] = {{"extensions", text_list}, {"folder", text}};
constexpr Type audio_import_options_record = record("AudioImportOptions", kAudioImportOptionFields);

constexpr auto kAudioImportOptions = command("audio_import_options", Task, audio_import_options_record);
// What the import button's dialog and the drop area offer: the types the decoders really read, and
// the folder the dialog opens in.
CommandResult audio_import_options(CommandContext& context, const Args<kAudioImportOptions>&) {
  std::optional<std::filesystem::path> remembered;
  {
    auto db = context.state.db->lock();
    if (*db) remembered = dictation::remembered_import_folder(**db);
  }
  nlohmann::json extensions = nlohmann::json::array();
  for (const auto extension : file_import::readable_extensions()) extensions.push_back(extension);
  return json_answer(nlohmann::json{{"extensions", std::move(extensions)},
                                    {"folder", dictation::import_dialog_folder(remembered).string()}});
}

constexpr auto kRememberImportFolder = command("remember_import_folder", Task, null, required<std::string>("path"));
CommandResult remember_import_folder(CommandContext& context, const Args<kRememberImportFolder>& args) {
  auto db = context.state.db->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (auto stored = dictation::remember_import_folder(**db, args.get<"path">()); !stored) {
    return std::unexpected(stored.error().display());
  }
  return null_answer();
}

}  // namespace

void register_file_transcription_commands(CommandRegistry& registry) {
  registry.add_deferred<kTranscribeFile>(transcribe_file);
  registry.add<kCancelFileImport>(cancel_file_import);
  registry.add<kAudioImportOptions>(audio_import_options);
  registry.add<kRememberImportFolder>(remember_import_folder);
}

}  // namespace ferrowhistle::commands
