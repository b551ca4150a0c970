#pragma once
// Whether a JSON value has the shape a declaration gives it, so tests catch an answer or an event
// payload that drifted from the type the pages were generated with.
#include <nlohmann/json.hpp>

#include <string>

#include "core/page_type.h"

namespace ferrowhistle::pages {

// Empty when value fits type; otherwise where and how it does not ("targets[0].state: ...").
std::string shape_mismatch(const Type& type, const nlohmann::json& value);

}  // namespace ferrowhistle::pages
