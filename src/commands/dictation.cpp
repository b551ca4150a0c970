// Dictation takes as the pages run them.
#include "commands/areas.h"
#include "commands/families.h"
#include "platform/platform.h"
#include "services/diarization/speaker_label_package.h"
#include "services/dictation/cancel_take.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"

namespace ferrowhistle::commands {
namespace {

dictation::TakeStartServices take_services(CommandContext& context) {
  dictation::TakeStartServices services{context.state, context.areas.takes, context.areas.paste, context.shell,
                                        context.runtime};
  if (context.platform != nullptr) {
    services.accessibility = context.platform->accessibility;
    services.keys = context.platform->keys;
  }
  return services;
}

CommandResult start_recording(CommandContext& context, const CommandArgs& args) {
  const bool system_recording = args.optional<bool>("systemRecording").value_or(false);
  // Checked like every argument; the clean-up follows the "autoPunctuate" of the stop command.
  (void)args.optional<bool>("autoPunctuate");
  if (auto started = dictation::start_recording(take_services(context), {system_recording}); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return null_answer();
}

dictation::TakeStopServices stop_services(CommandContext& context) {
  AppState& state = context.state;
  platform::Shell& shell = context.shell;
  return dictation::TakeStopServices{
      .state = state,
      .takes = context.areas.takes,
      .paste = context.areas.paste,
      .cleanup = context.areas.cleanup,
      .cleanup_caches = context.areas.cleanup_caches,
      .shell = shell,
      .runtime = context.runtime,
      .bundle_identifier = edition::bundle_identifier(),
      .speaker_labels_ready = [&state] { return dictation::diarization_engine_ready(state); },
      .prepare_speaker_labels =
          [&state, &shell] {
            return diarization::prepare_speaker_labels(shell, state, diarization::SpeakerLabelSetup::current());
          },
      .pasteboard = context.platform != nullptr ? context.platform->pasteboard : nullptr,
  };
}

CommandResult stop_recording_and_transcribe(CommandContext& context, const CommandArgs& args) {
  const dictation::StopOptions options{
      .remove_fillers = args.optional<bool>("removeFillers"),
      .auto_punctuate = args.optional<bool>("autoPunctuate"),
      .snippet_expansion = args.optional<bool>("snippetExpansion"),
      .speaker_diarization = args.optional<bool>("speakerDiarization"),
      .auto_save = args.optional<bool>("autoSave"),
      .speaker_count = args.optional<std::uint32_t>("speakerCount"),
  };
  auto result = dictation::stop_recording_and_transcribe(stop_services(context), options);
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(dictation::to_json(*result));
}

CommandResult cancel_transcription(CommandContext& context, const CommandArgs&) {
  dictation::cancel_take(context.state);
  return null_answer();
}

}  // namespace

void register_dictation_commands(CommandRegistry& registry) {
  registry.add("start_recording", start_recording);
  registry.add("stop_recording_and_transcribe", stop_recording_and_transcribe);
  registry.add("cancel_transcription", cancel_transcription);
}

}  // namespace ferrowhistle::commands
