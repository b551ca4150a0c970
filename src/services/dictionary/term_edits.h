#pragma once
// The dictionary page's single-term commands: list every term, add one, edit one. None of them
// tells the engine: the row triggers advance the dictionary version, and the page asks for the
// recognition context afterwards.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// What the page sends for a new or edited term.
struct TermFields {
  std::string term;
  std::vector<std::string> alternatives;
  std::string category;
  bool use_in_prompt = true;
  std::optional<std::string> vocab_set;  // none: no set (add) or the row's own set (edit)
};

// Every row ordered by term in byte order, or "Failed to get dictionary: {}".
std::expected<std::vector<database::DictionaryTerm>, std::string> get_dictionary(const DatabaseSlot& db_slot);

// Stores a new user term, without white space at its ends (a blank term, or one its set holds
// already, is refused; alternatives tidied), and answers it as stored.
std::expected<database::DictionaryTerm, std::string> add_dictionary_term(const DatabaseSlot& db_slot,
                                                                         TermFields fields);

// Replaces the term's text (trimmed as an added one), alternatives, category and prompt flag and
// marks it user-modified; its specialty and creation time stay. A preloaded row given a set stays
// outside every set. An edit that makes it the same term as another row of its set is refused
// with the sentence an add gives, and nothing is stored.
std::expected<void, std::string> update_dictionary_term(const DatabaseSlot& db_slot, std::string_view id,
                                                        TermFields fields);

}  // namespace ferrowhistle::dictionary
