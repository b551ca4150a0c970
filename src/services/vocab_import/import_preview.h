#pragma once
// Opening an import review: what the preview reads from the dictionary before the file is read,
// and the review and preview answer built once the file is parsed.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/vocab_import/import_review.h"
#include "services/vocab_import/import_review_slot.h"
#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

inline constexpr std::uint64_t kPromptContextLimit = 60;

// "Ferrowhistle", "WordList", … as the log names the format.
std::string_view format_log_name(WordListFormat format);

// The entries that are exactly one of the seven category names, in their given order.
std::vector<std::string> known_categories(const std::vector<std::string>& categories);
bool is_known_category(std::string_view category);

// The last component of the path when it is a plain name, else "". Invalid UTF-8 is replaced.
std::string preview_file_name(std::string_view path);

struct PreviewStart {
  std::uint64_t prompt_terms_now = 0;
  ImportDictionarySnapshot snapshot;
};

// Reads the prompt-term count and the snapshot under the database lock. Errors: "Database not
// initialized", "Failed to read the dictionary: {}" or the snapshot's text.
std::expected<PreviewStart, std::string> begin_import_preview(const DatabaseSlot& db_slot);

// Takes a token, replaces the slot's review with the parsed file and answers the preview result.
nlohmann::ordered_json open_import_review(ImportReviewSlot& slot, std::string_view path, ParsedWordList parsed,
                                          PreviewStart start);

}  // namespace ferrowhistle::vocab_import
