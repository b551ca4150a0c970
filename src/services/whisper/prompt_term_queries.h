#pragma once
// Reading the prompt terms from the dictionary. Callers hold the database lock.
#include <expected>
#include <string>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"
#include "services/engine/speech_engine.h"

namespace ferrowhistle::whisper {

// The terms the user added or changed, outside every vocabulary set or in an active one, by term.
database::Result<std::vector<database::DictionaryTerm>> load_prompt_terms(database::Database& db);

// The engine's prompt-term text (built-in names and the user's prompt terms) and the small-model
// text (built-in names and the preloaded edition terms marked for the prompt), both always present.
// The error is "Failed to get user terms: {}" or "Failed to get prompt terms: {}".
std::expected<engine::PromptTerms, std::string> compute_engine_prompt_terms(database::Database& db);

}  // namespace ferrowhistle::whisper
