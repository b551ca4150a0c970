#pragma once
// Whether a JSON value has the shape a declaration gives it, so tests catch an answer that drifted
// from the type the pages were generated with.
#include <nlohmann/json.hpp>

#include <string>

#include "commands/command_decl.h"

namespace ferrowhistle::commands {

// Empty when value fits type; otherwise where and how it does not ("targets[0].state: ...").
std::string shape_mismatch(const Type& type, const nlohmann::json& value);

}  // namespace ferrowhistle::commands
