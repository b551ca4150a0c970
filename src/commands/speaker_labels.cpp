// The speaker-label package as the pages see it: its state, and getting it ready.
#include <nlohmann/json.hpp>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/diarization/diarization_state.h"
#include "services/diarization/speaker_label_package.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// The status command answers with one bare word from this list, not with an object.
constexpr std::string_view kSpeakerLabelStates[] = {"ready", "downloading", "not_ready"};
constexpr Type speaker_label_status = one_of(kSpeakerLabelStates);

constexpr auto kGetSpeakerLabelStatus = command("get_speaker_label_status", Task, speaker_label_status);
CommandResult get_speaker_label_status(CommandContext& context, const Args<kGetSpeakerLabelStatus>&) {
  // The setup is read afresh on each call and combined with the engine's presence flag and the
  // state of any preparation.
  const auto setup = diarization::SpeakerLabelSetup::current();
  return json_answer(nlohmann::ordered_json(diarization::speaker_label_status(
      context.state.diarization_engine_present, setup, context.areas.diarization().preparation)));
}

constexpr auto kPrepareDiarizationEngine = command("prepare_diarization_engine", Task, null);
// A first use downloads and unpacks a large package: the work runs on the blocking pool.
void prepare_diarization_engine(CommandContext& context, const Args<kPrepareDiarizationEngine>&, Reply reply) {
  // These references are taken before the work is queued, so the job does not hold the context
  // itself. The objects behind them have to outlive the job.
  AppState& state = context.state;
  platform::Shell& shell = context.shell();
  diarization::DiarizationState& diarization = context.areas.diarization();
  context.runtime.spawn_blocking([&state, &shell, &diarization, reply = std::move(reply)] {
    // The presence flag and the preparation state are the same objects get_speaker_label_status
    // reads, so that command can be asked while this work is still running.
    const auto prepared = diarization::prepare_speaker_labels(
        shell, state.diarization_engine, state.diarization_engine_present, diarization::SpeakerLabelSetup::current(),
        diarization.preparation, diarization.temp_audio);
    // The early return keeps it to one reply per call: either the error or null.
    if (!prepared) {
      reply(std::unexpected(prepared.error()));
      return;
    }
    reply(null_answer());
  });
}

}  // namespace

// Only the preparation is deferred, since it replies from the blocking pool; the status returns at
// once.
void register_speaker_label_commands(CommandRegistry& registry) {
  registry.add<kGetSpeakerLabelStatus>(get_speaker_label_status);
  registry.add_deferred<kPrepareDiarizationEngine>(prepare_diarization_engine);
}

}  // namespace ferrowhistle::commands
