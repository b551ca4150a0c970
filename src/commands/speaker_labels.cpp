// The speaker-label package as the pages see it: its state, and getting it ready.
#include <nlohmann/json.hpp>

#include "commands/areas.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/diarization/diarization_state.h"
#include "services/diarization/speaker_label_package.h"

namespace ferrowhistle::commands {
namespace {

CommandResult get_speaker_label_status(CommandContext& context, const CommandArgs&) {
  const auto setup = diarization::SpeakerLabelSetup::current();
  return json_answer(nlohmann::ordered_json(
      diarization::speaker_label_status(context.state, setup, context.areas.diarization.preparation)));
}

// A first use downloads and unpacks a large package: the work runs on the blocking pool.
void prepare_diarization_engine(CommandContext& context, const CommandArgs&, Reply reply) {
  AppState& state = context.state;
  platform::Shell& shell = context.shell;
  diarization::DiarizationState& diarization = context.areas.diarization;
  context.runtime.spawn_blocking([&state, &shell, &diarization, reply = std::move(reply)] {
    const auto prepared = diarization::prepare_speaker_labels(shell, state, diarization::SpeakerLabelSetup::current(),
                                                              diarization.preparation, diarization.temp_audio);
    if (!prepared) {
      reply(std::unexpected(prepared.error()));
      return;
    }
    reply(null_answer());
  });
}

}  // namespace

void register_speaker_label_commands(CommandRegistry& registry) {
  registry.add("get_speaker_label_status", get_speaker_label_status);
  registry.add_deferred("prepare_diarization_engine", prepare_diarization_engine);
}

}  // namespace ferrowhistle::commands
