#pragma once
// Adding the terms a user ticked after a document scan to the dictionary, inside a named set.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/records.h"

namespace ferrowhistle::doc_terms {

inline constexpr std::size_t kMaxPickedTerms = 400;
inline constexpr std::size_t kMaxPickedTermChars = 120;
inline constexpr std::string_view kTooManyTermsMessage = "Too many terms at once.";

struct PickedTerm {
  std::string term;
  std::string kind;  // "word", "acronym", "name", "case"; others accepted
};

// The dictionary row for a picked term in the set, or none when its text is empty, too long or
// holds a control character once its white space is collapsed.
std::optional<database::DictionaryTerm> picked_to_dictionary_term(const PickedTerm& picked, const std::string& set);

// Checks the set name and the count, stores the set (reusing one of the same name in any case),
// merges the terms into it, then refreshes recognition and tells the windows. Gives the merge
// counts as JSON.
std::expected<nlohmann::ordered_json, std::string> add_document_terms(const DatabaseSlot& db_slot,
                                                                      const EngineSlot& engine_slot,
                                                                      platform::Shell& shell, std::string_view set,
                                                                      const std::vector<PickedTerm>& terms);

}  // namespace ferrowhistle::doc_terms
