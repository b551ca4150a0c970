#pragma once
// The engine start wired to the program's areas, as the page commands and the launch use it.
#include "commands/dispatcher.h"
#include "services/engine_init/engine_init.h"

namespace ferrowhistle::commands {

// With the program's own folders and the speech model's download settings the areas hold.
engine_init::EngineStart engine_start(const CommandContext& context);

}  // namespace ferrowhistle::commands
