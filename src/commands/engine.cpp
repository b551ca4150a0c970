// Starting the speech engine as the pages ask for it.
#include <memory>
#include <string>
#include <utility>

#include "commands/families.h"
#include "commands/platform_access.h"
#include "core/app_state.h"
#include "core/task_runtime.h"
#include "platform/audio_input.h"
#include "platform/platform.h"
#include "services/engine_init/engine_init.h"

namespace ferrowhistle::commands {
namespace {

// The model load and a download take long: the work runs on the blocking pool and answers from
// there, so no runtime worker is held meanwhile.
void initialize_engine(CommandContext& context, const CommandArgs& args, Reply reply) {
  engine_init::EngineInitRequest request{args.optional<std::string>("edition"), args.optional<std::string>("language"),
                                         args.optional<std::string>("deviceName")};
  AppState& state = context.state;
  platform::Shell& shell = context.shell;
  TaskRuntime& runtime = context.runtime;
  const platform::AudioInputHost& audio = audio_host(context);
  runtime.spawn_blocking([&state, &shell, &runtime, &audio, request = std::move(request), reply = std::move(reply)] {
    const engine_init::EngineInitServices services{state, shell, runtime, audio};
    auto result = engine_init::initialize_engine(services, request);
    if (!result) {
      reply(std::unexpected(std::move(result.error())));
      return;
    }
    reply(null_answer());
  });
}

}  // namespace

void register_engine_commands(CommandRegistry& registry) {
  registry.add_deferred("initialize_engine", initialize_engine);
}

}  // namespace ferrowhistle::commands
