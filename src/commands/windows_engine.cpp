// The other platform's engine commands: in this build they answer fixed values and change nothing.
#include "commands/families.h"

namespace ferrowhistle::commands {
namespace {

// Built from constants on each call: null stands in the three fields with nothing to name or
// count, an empty string in the text fields without content, and the upgrade reads as idle with 0
// bytes downloaded.
nlohmann::ordered_json windows_engine_status() {
  return {{"supported", false},
          {"ready", false},
          {"uses_gpu", false},
          {"gpu_name", nullptr},
          {"model", ""},
          {"force_cpu", false},
          {"turbo_eligible", false},
          {"upgrade_target", ""},
          {"upgrade_state", "idle"},
          {"upgrade_progress", 0.0},
          {"upgrade_downloaded_bytes", 0},
          {"upgrade_total_bytes", nullptr},
          {"upgrade_error", nullptr},
          {"reason", ""},
          {"gpu_too_slow", false},
          {"engine_line", ""}};
}

}  // namespace

void register_windows_engine_commands(CommandRegistry& registry) {
  registry.add("get_windows_engine_status", [](CommandContext&, const CommandArgs&) -> CommandResult {
    return json_answer(windows_engine_status());
  });
  registry.add("set_windows_engine_force_cpu", [](CommandContext&, const CommandArgs& args) -> CommandResult {
    // Looked up for the check alone: the value is dropped, and true and false meet the same error
    // below.
    args.required<bool>("forceCpu");
    return std::unexpected(std::string("The processor setting is only available on Windows"));
  });
  // This and the hotword reload answer null, so the call succeeds though no work is done.
  registry.add("retry_windows_engine_download",
               [](CommandContext&, const CommandArgs&) -> CommandResult { return null_answer(); });
  registry.add("reload_engine_hotwords",
               [](CommandContext&, const CommandArgs&) -> CommandResult { return null_answer(); });
}

}  // namespace ferrowhistle::commands
