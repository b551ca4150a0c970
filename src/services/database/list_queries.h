#pragma once
// The shared whole-table reads. Each returns the whole list in its fixed order or fails as a
// whole (Query); the caller holds the database lock.
#include <string>
#include <utility>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::database {

// The nine columns of a dictionary row in read_dictionary_term_row's order.
inline constexpr std::string_view kDictionaryTermColumns =
    "id, term, alternatives, category, use_in_prompt, COALESCE(specialty, 'general'), created_at, "
    "COALESCE(user_modified, 0), COALESCE(vocab_set, '')";

// Keeps the dictionary rows of no vocabulary set or of an active one; every reader that feeds
// recognition or clean-up applies it. A set name without a vocab_sets row does not pass.
inline constexpr std::string_view kActiveSetFilter =
    "(COALESCE(vocab_set, '') = '' OR vocab_set IN (SELECT name FROM vocab_sets WHERE active = 1))";

// Runs a dictionary query that selects kDictionaryTermColumns; the first failing row fails it all.
Result<std::vector<DictionaryTerm>> collect_dictionary_terms(Database& db, std::string_view sql);

// Ordered by term in byte order.
Result<std::vector<DictionaryTerm>> list_dictionary_terms(Database& db);
// The terms a user owns: changed ones, and every one whose id is not a stable preloaded id of the
// legal, healthcare, finance or insurance edition.
Result<std::vector<DictionaryTerm>> list_user_dictionary_terms(Database& db);
Result<std::vector<DeletedPreloadedTerm>> list_dictionary_tombstones(Database& db);
// Ordered by trigger in byte order.
Result<std::vector<ExpanderSnippet>> list_expander_snippets(Database& db);
// The enabled ones, ordered by trigger in byte order.
Result<std::vector<ExpanderSnippet>> query_enabled_snippets(Database& db);
// (set_name, key) pairs of the seeded preloaded shortcuts.
Result<std::vector<std::pair<std::string, std::string>>> list_seeded_shortcuts(Database& db);
// Ordered by created_at, then id. A command whose steps do not read is skipped with a warning.
Result<std::vector<VoiceCommand>> read_voice_command_rows(Database& db);
// Ordered by name without ASCII case, each with its term count.
Result<std::vector<VocabSet>> query_vocab_sets(Database& db);
// Newest import first.
Result<std::vector<PackSummary>> list_vocab_packs(Database& db);
// The most recently recorded first; candidates recorded within the same second, the later row first.
Result<std::vector<CorrectionCandidate>> list_correction_candidates(Database& db);

}  // namespace ferrowhistle::database
