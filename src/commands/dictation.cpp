// Dictation takes as the pages run them.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "services/database/database_error.h"
#include "services/dictation/cancel_take.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"
#include "services/dictation/stored_take_settings.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr auto kStartRecording = command("start_recording", Task, null, optional<bool>("systemRecording"));
CommandResult start_recording(CommandContext& context, const Args<kStartRecording>& args) {
  // A page that leaves the argument out gets the same take as one that sends false.
  const bool system_recording = args.get<"systemRecording">().value_or(false);
  if (auto started = context.areas.take_start().start({system_recording}); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return null_answer();
}

constexpr auto kStopRecordingAndTranscribe =
    command("stop_recording_and_transcribe", Task, transcription_result, optional<bool>("removeFillers"),
            optional<bool>("autoPunctuate"), optional<bool>("snippetExpansion"), optional<bool>("speakerDiarization"),
            optional<bool>("autoSave"), optional<std::uint32_t>("speakerCount"));
CommandResult stop_recording_and_transcribe(CommandContext& context, const Args<kStopRecordingAndTranscribe>& args) {
  // The arguments go on as they came, with no default filled in here, unlike systemRecording in
  // start_recording. What a missing option means is therefore settled by stop, not by this
  // handler.
  const dictation::StopOptions options{
      .remove_fillers = args.get<"removeFillers">(),
      .auto_punctuate = args.get<"autoPunctuate">(),
      .snippet_expansion = args.get<"snippetExpansion">(),
      .speaker_diarization = args.get<"speakerDiarization">(),
      .auto_save = args.get<"autoSave">(),
      .speaker_count = args.get<"speakerCount">(),
  };
  auto result = context.areas.take_stop().stop(options);
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(dictation::to_json(*result));
}

constexpr auto kCancelTranscription = command("cancel_transcription", Task, null);
CommandResult cancel_transcription(CommandContext& context, const Args<kCancelTranscription>&) {
  // The page is answered with null whatever the cancel found, so it cannot tell from the answer
  // whether a take was running.
  dictation::cancel_take(context.areas.dictation());
  return null_answer();
}

// The third value marks a key as optional, so an app's overrides can name just the settings that
// differ. speakerCount is nullable as well: the shape keeps a missing key apart from an explicit
// null.
constexpr Field kTakeOverrides[] = {
    {"removeFillers", flag, true},
    {"autoPunctuate", flag, true},
    {"snippetExpansion", flag, true},
    {"speakerDiarization", flag, true},
    {"autoSave", flag, true},
    {"autoCopy", flag, true},
    {"speakerCount", nullable_integer, true},
};
// The overrides object itself is required, but since its keys are optional it may be empty.
constexpr Field kTakeAppMode[] = {
    {"appName", text}, {"label", text, true}, {"overrides", record("TakeOverrides", kTakeOverrides)}};
constexpr Type take_app_mode = record("TakeAppMode", kTakeAppMode);
// Unlike the overrides, the full settings have no optional key: a page sends the whole set, with
// null for a speakerCount that has no number. The last three entries have no counterpart in the
// overrides, so an app mode cannot declare them.
constexpr Field kTakeSettings[] = {
    {"removeFillers", flag},
    {"autoPunctuate", flag},
    {"snippetExpansion", flag},
    {"speakerDiarization", flag},
    {"autoSave", flag},
    {"autoCopy", flag},
    {"speakerCount", nullable_integer},
    {"spellAddToDictionary", flag},
    {"notifications", flag},
    {"appModes", list_of(take_app_mode)},
};
constexpr Type take_settings = record("TakeSettings", kTakeSettings);
// Null until settings were stored: the pages then hand over the ones they kept themselves.
constexpr Type stored_take_settings = nullable(take_settings);

constexpr auto kGetTakeSettings = command("get_take_settings", Task, stored_take_settings);
CommandResult get_take_settings(CommandContext& context, const Args<kGetTakeSettings>&) {
  // The lock is held until the handler returns, because the load works on the database inside it.
  auto db = context.state.db->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto stored = dictation::load_take_settings(**db);
  // There are two levels to the result: the outer one fails when reading fails, the inner one is
  // empty when nothing was stored. The second is a normal answer, null, and not an error.
  if (!stored) return std::unexpected(fmt::format("Failed to read the take settings: {}", stored.error().display()));
  return json_answer(*stored ? dictation::to_json(**stored) : nlohmann::ordered_json(nullptr));
}

constexpr auto kSetTakeSettings =
    command("set_take_settings", Task, null, required<nlohmann::json>("settings", take_settings));
CommandResult set_take_settings(CommandContext& context, const Args<kSetTakeSettings>& args) {
  // The settings arrive as plain JSON and are read into their struct before the lock is taken, so
  // a malformed value is refused without waiting for the database or changing what is stored.
  auto settings = dictation::take_settings_from_json(args.get<"settings">());
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto db = context.state.db->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (auto stored = dictation::store_take_settings(**db, *settings); !stored) {
    return std::unexpected(fmt::format("Failed to save the take settings: {}", stored.error().display()));
  }
  return null_answer();
}

}  // namespace

// The declaration in angle brackets must be the same one the handler names in its Args, since that
// is where its argument keys and types come from.
void register_dictation_commands(CommandRegistry& registry) {
  registry.add<kGetTakeSettings>(get_take_settings);
  registry.add<kSetTakeSettings>(set_take_settings);
  registry.add<kStartRecording>(start_recording);
  registry.add<kStopRecordingAndTranscribe>(stop_recording_and_transcribe);
  registry.add<kCancelTranscription>(cancel_transcription);
}

}  // namespace ferrowhistle::commands
