#pragma once
// The clean-up switches of the two transcription commands, read from their arguments.
#include "commands/command_args.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/cleanup/postprocess.h"

namespace ferrowhistle::commands {

// "removeFillers", "autoPunctuate", "snippetExpansion" (each optional, null as missing), the
// engine language and the clean-up settings, read once before the work starts.
cleanup::PostprocessOptions read_postprocess_options(const CommandArgs& args, AppState& state,
                                                     const cleanup::CleanupSettings& settings);

}  // namespace ferrowhistle::commands
