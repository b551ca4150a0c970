#pragma once
// Rows of the personal dictionary: making, storing and finding one term, the tombstones that keep
// deleted preloaded and learned terms from coming back, and the JSON form the pages receive.
//
// A row's kind is read from its id alone: a random UUID for the user's own terms, a stable id for
// preloaded ones (see stable_ids.h), "learned-" and the learned words for correction learning.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

inline constexpr std::string_view kLearnedIdPrefix = "learned-";

// A new user term: a fresh random id, created now, specialty "general", not user-modified, in no
// set (the caller sets vocab_set). Touches no table.
database::DictionaryTerm new_dictionary_term(std::string term, std::vector<std::string> alternatives,
                                             std::string category, bool use_in_prompt);

// The alternatives column's text: a JSON array of strings.
std::string alternatives_json_text(const std::vector<std::string>& alternatives);

// A plain INSERT of the nine record columns; an id that exists already is the query error.
database::Status insert_dictionary_term(database::Database& db, const database::DictionaryTerm& term);

// The row with exactly this id, read by its key; none when no row has it.
database::Result<std::optional<database::DictionaryTerm>> find_dictionary_term(database::Database& db,
                                                                               std::string_view id);

// Whether a row in this set (exact set name) holds the same term (see term_key).
database::Result<bool> set_holds_term(database::Database& db, std::string_view vocab_set, std::string_view term);

// The term_key of every stored row, whatever its set: read once by a way in that adds many terms
// and stays out of any set. Rows stored before the keys folded inner white space may share a key;
// both are kept.
database::Result<std::unordered_set<std::string>> stored_term_keys(database::Database& db);

// Whether deleting the row with this id leaves a tombstone, and its category: the edition of a
// stable preloaded id, "learned" for a learned id, none for every other id. Never the row's own
// category column.
std::optional<std::string> tombstone_category(std::string_view id);

// Records a deleted preloaded or learned term; an existing tombstone keeps its category and time.
database::Status write_tombstone(database::Database& db, std::string_view id, std::string_view category,
                                 std::string_view created_at);

// The set name to store for a term: "" for none or a blank name, else the stored spelling of the
// set that matches the trimmed name without regard to ASCII case. Sets are never created here.
// Failures: "There is no vocabulary set called {}." or "Failed to read vocabulary sets: {}".
std::expected<std::string, std::string> resolve_term_vocab_set(database::Database& db,
                                                               std::optional<std::string_view> name);

// The JSON text the commands answer with: one object per term with all nine members in record
// order, vocab_set "" when in no set (the backup form leaves it out). Written straight into text:
// the whole dictionary can run to tens of megabytes.
void append_dictionary_term_json(std::string& out, const database::DictionaryTerm& term);
std::string dictionary_term_json_text(const database::DictionaryTerm& term);
std::string dictionary_terms_json_text(std::span<const database::DictionaryTerm> terms);

}  // namespace ferrowhistle::dictionary
