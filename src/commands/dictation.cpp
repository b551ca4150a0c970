// Dictation takes as the pages run them.
#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "platform/platform.h"
#include "services/diarization/diarization_state.h"
#include "services/diarization/speaker_label_package.h"
#include "services/dictation/cancel_take.h"
#include "services/dictation/speaker_label_readiness.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

dictation::TakeStartServices take_services(CommandContext& context) {
  dictation::TakeStartServices services{context.state,           context.areas.takes, context.areas.paste,
                                        context.areas.dictation, context.shell,       context.runtime};
  if (context.platform != nullptr) {
    services.accessibility = context.platform->accessibility;
    services.keys = context.platform->keys;
  }
  return services;
}

constexpr auto kStartRecording = command("start_recording", Task, null, optional<bool>("systemRecording"));
CommandResult start_recording(CommandContext& context, const Args<kStartRecording>& args) {
  const bool system_recording = args.get<"systemRecording">().value_or(false);
  if (auto started = dictation::start_recording(take_services(context), {system_recording}); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return null_answer();
}

dictation::TakeStopServices stop_services(CommandContext& context) {
  AppState& state = context.state;
  platform::Shell& shell = context.shell;
  diarization::DiarizationState& diarization = context.areas.diarization;
  return dictation::TakeStopServices{
      .state = state,
      .takes = context.areas.takes,
      .paste = context.areas.paste,
      .dictation = context.areas.dictation,
      .cleanup = context.areas.cleanup,
      .editions = context.areas.audit,
      .cleanup_caches = context.areas.cleanup_caches,
      .shell = shell,
      .runtime = context.runtime,
      .bundle_identifier = edition::bundle_identifier(),
      .speaker_labels_ready = [&state] { return dictation::diarization_engine_ready(state); },
      .prepare_speaker_labels =
          [&state, &shell, &diarization] {
            return diarization::prepare_speaker_labels(shell, state, diarization::SpeakerLabelSetup::current(),
                                                       diarization.preparation, diarization.temp_audio);
          },
      .pasteboard = context.platform != nullptr ? context.platform->pasteboard : nullptr,
  };
}

constexpr auto kStopRecordingAndTranscribe =
    command("stop_recording_and_transcribe", Task, transcription_result, optional<bool>("removeFillers"),
            optional<bool>("autoPunctuate"), optional<bool>("snippetExpansion"), optional<bool>("speakerDiarization"),
            optional<bool>("autoSave"), optional<std::uint32_t>("speakerCount"));
CommandResult stop_recording_and_transcribe(CommandContext& context, const Args<kStopRecordingAndTranscribe>& args) {
  const dictation::StopOptions options{
      .remove_fillers = args.get<"removeFillers">(),
      .auto_punctuate = args.get<"autoPunctuate">(),
      .snippet_expansion = args.get<"snippetExpansion">(),
      .speaker_diarization = args.get<"speakerDiarization">(),
      .auto_save = args.get<"autoSave">(),
      .speaker_count = args.get<"speakerCount">(),
  };
  auto result = dictation::stop_recording_and_transcribe(stop_services(context), options);
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(dictation::to_json(*result));
}

constexpr auto kCancelTranscription = command("cancel_transcription", Task, null);
CommandResult cancel_transcription(CommandContext& context, const Args<kCancelTranscription>&) {
  dictation::cancel_take(context.areas.dictation);
  return null_answer();
}

}  // namespace

void register_dictation_commands(CommandRegistry& registry) {
  registry.add<kStartRecording>(start_recording);
  registry.add<kStopRecordingAndTranscribe>(stop_recording_and_transcribe);
  registry.add<kCancelTranscription>(cancel_transcription);
}

}  // namespace ferrowhistle::commands
