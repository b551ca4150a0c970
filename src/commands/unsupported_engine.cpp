// The commands of an engine this build does not have, which the pages still call: they answer
// fixed values that say so and change nothing.
#include "commands/families.h"
#include "commands/page_records.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// The keys follow kWindowsEngineStatus one for one, so a field added there needs a value here. The
// nullable fields (gpu_name, upgrade_total_bytes, upgrade_error) hold null, while plain text
// fields such as model and reason hold an empty string.
nlohmann::ordered_json unsupported_engine_status() {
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

// The declared shape of the status answer. The total byte count may be null but the downloaded
// count may not, which is why the fixed answer pairs 0 with null.
constexpr Field kWindowsEngineStatus[] = {
    {"supported", flag},
    {"ready", flag},
    {"uses_gpu", flag},
    {"gpu_name", nullable_text},
    {"model", text},
    {"force_cpu", flag},
    {"turbo_eligible", flag},
    {"upgrade_target", text},
    {"upgrade_state", text},
    {"upgrade_progress", number},
    {"upgrade_downloaded_bytes", integer},
    {"upgrade_total_bytes", nullable_integer},
    {"upgrade_error", nullable_text},
    {"reason", text},
    {"gpu_too_slow", flag},
    {"engine_line", text},
};

constexpr auto kGetWindowsEngineStatus =
    command("get_windows_engine_status", Inline, record("WindowsEngineStatus", kWindowsEngineStatus));
constexpr auto kSetWindowsEngineForceCpu =
    command("set_windows_engine_force_cpu", Task, null, required<bool>("forceCpu"));
constexpr auto kRetryWindowsEngineDownload = command("retry_windows_engine_download", Task, null);
constexpr auto kReloadEngineHotwords = command("reload_engine_hotwords", Task, null);

}  // namespace

void register_unsupported_engine_commands(CommandRegistry& registry) {
  // The status is built afresh on each call and depends on no state, so the context goes unused.
  registry.add<kGetWindowsEngineStatus>([](CommandContext&, const Args<kGetWindowsEngineStatus>&) -> CommandResult {
    return json_answer(unsupported_engine_status());
  });
  registry.add<kSetWindowsEngineForceCpu>(
      [](CommandContext&, const Args<kSetWindowsEngineForceCpu>& args) -> CommandResult {
        // Read so that a call without it fails like any other; the setting exists only on Windows.
        [[maybe_unused]] const bool force_cpu = args.get<"forceCpu">();
        // Both true and false end here: the value is not stored, and the page gets an error
        // instead of a null that would look like a saved setting.
        return std::unexpected(std::string("The processor setting is only available on Windows"));
      });
  // The retry and the hotword reload answer success with no work done, so a page that calls them
  // as a routine step has no error to handle.
  registry.add<kRetryWindowsEngineDownload>(
      [](CommandContext&, const Args<kRetryWindowsEngineDownload>&) -> CommandResult { return null_answer(); });
  registry.add<kReloadEngineHotwords>(
      [](CommandContext&, const Args<kReloadEngineHotwords>&) -> CommandResult { return null_answer(); });
}

}  // namespace ferrowhistle::commands
