// Transcribing an audio file chosen by the user, and cancelling it.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "commands/transcription_args.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/database/database_error.h"
#include "services/dictation/file_transcription.h"
#include "services/dictation/import_folder.h"
#include "services/engine/cancel_state.h"
#include "services/file_import/file_type.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

constexpr auto kTranscribeFile =
    command("transcribe_file", Task, transcription_result, required<std::string>("filePath"),
            optional<bool>("speakerDiarization"), optional<bool>("autoSave"), optional<std::uint32_t>("speakerCount"),
            kPostprocessArgs);
// The whole import runs on the blocking pool: it waits for the import lock, loads models and
// decodes, none of which may hold the threads that deliver page calls.
void transcribe_file(CommandContext& context, const Args<kTranscribeFile>& args, Reply reply) {
  // The arguments are read now because args ends when Dispatcher::run returns, while the job may
  // start later. With only filePath sent, labels are off, saving is on and speaker_count stays
  // empty.
  dictation::FileTranscriptionRequest request{
      .path = args.get<"filePath">(),
      .labels_requested = args.get<"speakerDiarization">().value_or(false),
      .save = args.get<"autoSave">().value_or(true),
      .speaker_count = args.get<"speakerCount">(),
      .options = read_postprocess_options(args, context.areas.engine_life(), context.areas.cleanup())};
  // Only the length is logged, which keeps the path itself out of the log. It counts bytes:
  // "é.wav" in UTF-8 gives 6.
  kLog.info("Transcribing file ({} chars of path)", request.path.size());
  // context is the dispatcher's own member and not a local of this call, so the reference holds
  // for as long as the dispatcher lives. The request and the reply are moved in because this
  // function returns before the job ends.
  context.runtime.spawn_blocking([&context, request = std::move(request), reply = std::move(reply)] {
    Areas& areas = context.areas;
    auto outcome = dictation::transcribe_file({.state = context.state,
                                               .clock = context.runtime.clock(),
                                               .life = areas.engine_life(),
                                               .engine_start = areas.engine_start_state(),
                                               .diarization = areas.diarization(),
                                               .dictation = areas.dictation(),
                                               .cancels = areas.cancels(),
                                               .shell = context.shell(),
                                               .paste_desk = areas.paste_desk(),
                                               .editions = areas.audit(),
                                               .caches = areas.cleanup_caches()},
                                              request);
    // The return matters: without it the success line would read a value that a failed outcome
    // does not have.
    if (!outcome) {
      reply(std::unexpected(std::move(outcome.error())));
      return;
    }
    reply(json_answer(dictation::to_json(*outcome)));
  });
}

// Inline makes dispatch run the body directly, so a cancel need not wait for a free runtime
// worker.
constexpr auto kCancelFileImport = command("cancel_file_import", Inline, flag);
// Runs on the calling thread: one compare-and-swap, so the page gets its answer at once.
CommandResult cancel_file_import(CommandContext& context, const Args<kCancelFileImport>&) {
  // A cancel that was not accepted is answered with false and is not an error.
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
  // Stays empty when no database is open. The command still succeeds then, and
  // import_dialog_folder picks a folder without a remembered one.
  std::optional<std::filesystem::path> remembered;
  {
    // The inner block releases the database lock before the list of types is built and the folder
    // is looked up.
    auto db = context.state.db->lock();
    if (*db) remembered = dictation::remembered_import_folder(**db);
  }
  // Made an array from the start, since a default JSON value is null and would stay null if there
  // were no extensions to add.
  nlohmann::json extensions = nlohmann::json::array();
  for (const auto extension : file_import::readable_extensions()) extensions.push_back(extension);
  return json_answer(nlohmann::json{{"extensions", std::move(extensions)},
                                    {"folder", dictation::import_dialog_folder(remembered).string()}});
}

constexpr auto kRememberImportFolder = command("remember_import_folder", Task, null, required<std::string>("path"));
CommandResult remember_import_folder(CommandContext& context, const Args<kRememberImportFolder>& args) {
  // The lock is held until the function returns, so the connection tested on the next line is the
  // one written to.
  auto db = context.state.db->lock();
  // Unlike audio_import_options, this cannot go on without a database, as there is nowhere to keep
  // the folder.
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (auto stored = dictation::remember_import_folder(**db, args.get<"path">()); !stored) {
    // The error here is an object and not a ready sentence, so display() supplies the text for the
    // page.
    return std::unexpected(stored.error().display());
  }
  return null_answer();
}

}  // namespace

// transcribe_file needs add_deferred because it returns nothing and answers through its Reply; the
// other three return their answer from the body.
void register_file_transcription_commands(CommandRegistry& registry) {
  registry.add_deferred<kTranscribeFile>(transcribe_file);
  registry.add<kCancelFileImport>(cancel_file_import);
  registry.add<kAudioImportOptions>(audio_import_options);
  registry.add<kRememberImportFolder>(remember_import_folder);
}

}  // namespace ferrowhistle::commands
