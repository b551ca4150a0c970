#pragma once
#include "commands/dispatcher.h"

namespace ferrowhistle::commands {

// Every command body this build provides, from each command family.
CommandRegistry build_command_registry();

}  // namespace ferrowhistle::commands
