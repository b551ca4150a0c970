#pragma once
// The spoken names of the text shortcuts, in the form a dictation compares them with.
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::cleanup {

// Lowercased runs of letters and digits joined by single spaces, leading "insert" words dropped
// ("Insert: My Signature!" -> "my signature"); empty when no word is left.
std::string normalize_spoken_name(std::string_view name);

// The normalised spoken names of every text shortcut that has one (empty names left out).
database::Result<std::vector<std::string>> spoken_shortcut_names(database::Database& db);

}  // namespace ferrowhistle::cleanup
