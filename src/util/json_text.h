#pragma once
// Compact JSON text of the program's answers and records.
#include <nlohmann/json.hpp>

#include <string>

namespace ferrowhistle::json_text {

std::string dump(const nlohmann::ordered_json& value);

}  // namespace ferrowhistle::json_text
