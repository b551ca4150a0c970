// Starting the speech engine as the pages ask for it.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/audio_input.h"
#include "platform/desktop.h"
#include "platform/open_folder.h"
#include "services/app_state/app_state.h"
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_lifecycle.h"

namespace ferrowhistle::commands {

namespace {

using enum CommandMode;
using namespace records;

constexpr auto kInitializeEngine = command("initialize_engine", Task, null, optional<std::string>("edition"),
                                           optional<std::string>("language"), optional<std::string>("deviceName"));
// The model load and a download take long: the work runs on the blocking pool and answers from
// there, so no runtime worker is held meanwhile.
void initialize_engine(CommandContext& context, const Args<kInitializeEngine>& args, Reply reply) {
  engine_init::EngineInitRequest request{args.get<"edition">(), args.get<"language">(), args.get<"deviceName">()};
  context.runtime.spawn_blocking(
      [&start = context.areas.engine_starter(), request = std::move(request), reply = std::move(reply)] {
        auto result = start.initialize(request);
        if (!result) {
          reply(std::unexpected(std::move(result.error())));
          return;
        }
        reply(null_answer());
      });
}

// For a first start without internet: the model file the engine needs, where it goes, and whether
// one is there now, so that the page can say so and look again without a restart.
constexpr auto kGetSpeechModelStatus = command("get_speech_model_status", Task, speech_model_status);
CommandResult get_speech_model_status(CommandContext& context, const Args<kGetSpeechModelStatus>&) {
  const auto found = context.areas.engine_starter().model_status();
  if (!found) return std::unexpected(found.error());
  const engine_init::SpeechModelStatus& status = *found;
  nlohmann::ordered_json answer;
  answer["file_name"] = status.file_name;
  answer["size_bytes"] = status.size_bytes;
  answer["download_url"] = status.download_url ? nlohmann::ordered_json(*status.download_url) : nullptr;
  answer["sha256"] = status.sha256 ? nlohmann::ordered_json(*status.sha256) : nullptr;
  answer["folder"] = status.folder.string();
  answer["found"] = status.found;
  answer["problem"] = status.problem ? nlohmann::ordered_json(*status.problem) : nullptr;
  return json_answer(answer);
}

// What Settings tells about the speed of takes on this computer.
constexpr auto kGetEngineSpeed = command("get_engine_speed", Task, engine_speed);
CommandResult get_engine_speed(CommandContext& context, const Args<kGetEngineSpeed>&) {
  const engine_init::TakeSpeedFigures figures = context.areas.engine_life().take_speed.figures();
  nlohmann::ordered_json answer;
  answer["backend"] = figures.backend ? nlohmann::ordered_json(*figures.backend) : nlohmann::ordered_json();
  answer["take_ms"] = figures.take_ms ? nlohmann::ordered_json(*figures.take_ms) : nlohmann::ordered_json();
  answer["measured_takes"] = figures.measured_takes;
  return json_answer(answer);
}

// Shows the models folder in the file manager, made first when it is not there yet.
constexpr auto kRevealModelsFolder = command("reveal_models_folder", Task, null);
CommandResult reveal_models_folder(CommandContext& context, const Args<kRevealModelsFolder>&) {
  const auto folders = context.areas.engine_starter().folders();
  if (!folders) return std::unexpected(folders.error());
  const std::filesystem::path folder = folders->app_data_models();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create models dir: " + error.message());
  if (auto opened = context.areas.desktop.folders.open_folder(folder); !opened) {
    return std::unexpected("Could not open the folder: " + opened.error());
  }
  return null_answer();
}

}  // namespace

void register_engine_commands(CommandRegistry& registry) {
  registry.add_deferred<kInitializeEngine>(initialize_engine);
  registry.add<kGetSpeechModelStatus>(get_speech_model_status);
  registry.add<kGetEngineSpeed>(get_engine_speed);
  registry.add<kRevealModelsFolder>(reveal_models_folder);
}

}  // namespace ferrowhistle::commands
