#pragma once
// Which declared arguments some command body reads: a pages' key no body reads would be sent and
// silently dropped.
#include <span>
#include <string>
#include <vector>

#include "commands/command_decl.h"

namespace ferrowhistle::commands {

// "name: argument key is never read" for each declared argument whose get<"key">() no body of
// that command instantiates.
std::vector<std::string> unread_arguments(std::span<const CommandDescription> declarations);

}  // namespace ferrowhistle::commands
