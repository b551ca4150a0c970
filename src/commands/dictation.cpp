// Dictation takes as the pages run them.
#include "commands/families.h"
#include "platform/platform.h"
#include "services/dictation/cancel_take.h"
#include "services/dictation/start_take.h"

namespace ferrowhistle::commands {
namespace {

dictation::TakeStartServices take_services(CommandContext& context) {
  dictation::TakeStartServices services{context.state, context.shell, context.runtime};
  if (context.platform != nullptr) {
    services.accessibility = context.platform->accessibility;
    services.keys = context.platform->keys;
  }
  return services;
}

CommandResult start_recording(CommandContext& context, const CommandArgs& args) {
  const bool system_recording = args.optional<bool>("systemRecording").value_or(false);
  // Checked like every argument; the stop command's own "autoPunctuate" decides the clean-up.
  (void)args.optional<bool>("autoPunctuate");
  if (auto started = dictation::start_recording(take_services(context), {system_recording}); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return null_answer();
}

CommandResult cancel_transcription(CommandContext& context, const CommandArgs&) {
  dictation::cancel_take(context.state);
  return null_answer();
}

}  // namespace

void register_dictation_commands(CommandRegistry& registry) {
  registry.add("start_recording", start_recording);
  registry.add("cancel_transcription", cancel_transcription);
}

}  // namespace ferrowhistle::commands
