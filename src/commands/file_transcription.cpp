// Transcribing an audio file chosen by the user, and cancelling it.
#include <nlohmann/json.hpp>

#include "commands/families.h"
#include "core/log.h"
#include "services/dictation/cancel_state.h"

namespace ferrowhistle::commands {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::file_transcription"};

// Runs on the calling thread: one compare-and-swap, so the page gets its answer at once.
CommandResult cancel_file_import(CommandContext&, const CommandArgs&) {
  const bool accepted = dictation::request_file_import_cancel();
  kLog.info("File import: cancel requested, accepted={}", accepted);
  return json_answer(nlohmann::json(accepted));
}

}  // namespace

void register_file_transcription_commands(CommandRegistry& registry) {
  registry.add("cancel_file_import", cancel_file_import);
}

}  // namespace ferrowhistle::commands
