#pragma once
// The command declarations as JSON, from which the pages' command types are generated.
#include <nlohmann/json.hpp>

#include <span>

#include "commands/command_decl.h"

namespace ferrowhistle::commands {

nlohmann::ordered_json type_json(const Type& type);
// {"commands": [{name, mode, args: [{key, type, optional}], answer}]}, in the order given.
nlohmann::ordered_json declarations_json(std::span<const CommandDescription> declarations);

}  // namespace ferrowhistle::commands
