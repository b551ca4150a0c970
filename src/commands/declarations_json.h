#pragma once
// The command and event declarations as JSON, from which the pages' types are generated.
#include <nlohmann/json.hpp>

#include <span>

#include "commands/command_decl.h"
#include "core/page_event.h"

namespace ferrowhistle::commands {

nlohmann::ordered_json type_json(const Type& type);
// {"commands": [{name, mode, args: [{key, type, optional}], answer}], "events": [{name, payload}]},
// in the order given.
nlohmann::ordered_json declarations_json(std::span<const CommandDescription> declarations,
                                         std::span<const pages::EventDescription> events);

}  // namespace ferrowhistle::commands
