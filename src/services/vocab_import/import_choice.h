#pragma once
// Reading the page's apply choice: an object, or an array of the same fields in their order.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>

#include "services/vocab_import/import_apply.h"

namespace ferrowhistle::vocab_import {

// Errors are the JSON reader's texts ("missing field `token`", "invalid type: ...").
std::expected<ImportChoice, std::string> read_import_choice(const nlohmann::json& value);

}  // namespace ferrowhistle::vocab_import
