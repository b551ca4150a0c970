#pragma once
// Classifying the rows of a word-list file against the personal dictionary: new, already there,
// repeated in the file, or a term the user deleted earlier. The review pages show it and the apply
// step stores from it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/database/database.h"
#include "services/vocab_import/term_key.h"
#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

enum class ImportRowStatus : std::uint8_t { New = 0, Existing = 1, Duplicate = 2, Deleted = 3 };

// "new", "existing", "duplicate", "deleted".
std::string_view status_text(ImportRowStatus status);
// The status a page filter names; none for anything else (the filter then keeps every row).
std::optional<ImportRowStatus> status_from_text(std::string_view text);

// The dictionary as one classification needs it, by same_term_key.
struct ImportDictionarySnapshot {
  std::unordered_set<std::string> pairs;    // term, set
  std::unordered_set<std::string> triples;  // term, set, category
  std::unordered_set<std::string> deleted;  // lower-cased terms of tombstoned preloaded and learned rows
};

// The caller holds the database lock. Errors: "Failed to read the dictionary: {}", "Failed to read
// deleted terms: {}" or the embedded dictionary loader's text.
std::expected<ImportDictionarySnapshot, std::string> load_import_snapshot(database::Database& db);

struct ClassifiedRow {
  ImportRowStatus status = ImportRowStatus::New;
  std::optional<std::size_t> first_row;  // duplicates only: the earliest row with the same key
};

// One entry per row, in row order. chosen_set is the set for rows that name none; by_category
// (the program's own export) keys rows by their category as well.
std::vector<ClassifiedRow> classify_import_rows(const std::vector<ImportRow>& rows, std::string_view chosen_set,
                                                const ImportDictionarySnapshot& snapshot, bool by_category);

}  // namespace ferrowhistle::vocab_import
