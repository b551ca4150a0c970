/*
 * Prepares an import review in two steps. begin_import_preview reads the prompt-term count and the
 * dictionary snapshot, and open_import_review later joins them with the parsed file. The second
 * step builds the JSON answer for the page and then hands the parsed rows and snapshot to the
 * review slot, under the same token the answer carries. Later page requests must present that
 * token. The remaining functions supply names for the log, the category list and the file name.
 */
#include "services/vocab_import/import_preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/whisper/prompt_term_queries.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::vocab_import"};

// Matching against these is exact, so "Legal" is not a known category.
constexpr std::array<std::string_view, 7> kCategories = {"general", "names",   "technical", "healthcare",
                                                         "legal",   "finance", "insurance"};

nlohmann::ordered_json skipped_json(const std::vector<SkippedLine>& skipped) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const SkippedLine& line : skipped) {
    list.push_back(nlohmann::ordered_json{{"line", line.line}, {"text", line.text}, {"reason", display(line.reason)}});
  }
  return list;
}

}  // namespace

std::string_view format_log_name(WordListFormat format) {
  switch (format) {
    case WordListFormat::FerrowhistleExport:
      return "Ferrowhistle";
    case WordListFormat::WordList:
      return "WordList";
    case WordListFormat::DragonList:
      return "DragonList";
    case WordListFormat::DragonXml:
      return "DragonXml";
    case WordListFormat::Csv:
      return "Csv";
    case WordListFormat::TabText:
      return "TabText";
    case WordListFormat::Excel:
      return "Excel";
  }
  // Reached only if the value is none of the enumerators.
  return "WordList";
}

bool is_known_category(std::string_view category) {
  return std::ranges::find(kCategories, category) != kCategories.end();
}

// Filters without sorting or removing repeats.
std::vector<std::string> known_categories(const std::vector<std::string>& categories) {
  std::vector<std::string> known;
  std::ranges::copy_if(categories, std::back_inserter(known),
                       [](const std::string& c) { return is_known_category(c); });
  return known;
}

// "lists/cardio.txt" gives "cardio.txt". A path ending in a separator has an empty last component
// and gives "".
std::string preview_file_name(std::string_view path) {
  const std::filesystem::path last = std::filesystem::path(path).filename();
  const std::string name = last.string();
  if (name.empty() || name == "." || name == "..") return std::string();
  return utf8::sanitize(name);
}

// The lock is held until return, so the count and the snapshot describe the same state of the
// dictionary.
std::expected<PreviewStart, std::string> begin_import_preview(const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  PreviewStart start;
  auto prompt_terms = whisper::load_prompt_terms(**db);
  if (!prompt_terms) {
    return std::unexpected(fmt::format("Failed to read the dictionary: {}", prompt_terms.error().display()));
  }
  // The loaded list is counted by its use_in_prompt flag rather than by its size, so unflagged
  // rows do not inflate the number.
  start.prompt_terms_now = static_cast<std::uint64_t>(
      std::ranges::count_if(*prompt_terms, [](const database::DictionaryTerm& term) { return term.use_in_prompt; }));
  auto snapshot = load_import_snapshot(**db);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  start.snapshot = std::move(*snapshot);
  return start;
}

nlohmann::ordered_json open_import_review(ImportReviewSlot& slot, std::string_view path, ParsedWordList parsed,
                                          PreviewStart start) {
  std::string token = slot.next_token();
  const bool own_export = parsed.format == WordListFormat::FerrowhistleExport;
  std::uint64_t own_categories = 0;
  std::uint64_t own_sets = 0;
  // For the program's own export both counts stay 0, which means not counted rather than none;
  // keeps_file_settings tells the page which case it has.
  if (!own_export) {
    for (const ImportRow& row : parsed.rows) {
      // Counts rows that name a category, not distinct categories: three rows marked "legal" add
      // 3.
      own_categories += row.category ? 1 : 0;
      own_sets += row.vocab_set ? 1 : 0;
    }
  }
  kLog.info("Vocabulary import preview: {}, {} rows, {} skipped", format_log_name(parsed.format), parsed.rows.size(),
            parsed.skipped_total);

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["token"] = token;
  result["file_name"] = preview_file_name(path);
  result["format"] = format_id(parsed.format);
  result["format_label"] = format_label(parsed.format);
  result["encoding"] = parsed.encoding;
  result["rows"] = parsed.rows.size();
  result["skipped"] = skipped_json(parsed.skipped);
  result["skipped_total"] = parsed.skipped_total;
  result["alternatives_capped"] = parsed.alternatives_capped;
  result["notes"] = parsed.notes;
  result["keeps_file_settings"] = own_export;
  result["own_categories"] = own_categories;
  result["own_sets"] = own_sets;
  result["prompt_terms_now"] = start.prompt_terms_now;
  result["context_limit"] = kPromptContextLimit;
  result["alternatives_limit"] = kMaxAlternatives;

  // Has to come last, because it moves the token, the rows and the snapshot away after the answer
  // has copied what it needs. Storing replaces an earlier review, so requests with the earlier
  // token are then refused.
  slot.store(ImportReview(std::move(token), std::move(parsed), std::move(start.snapshot)));
  return result;
}

}  // namespace ferrowhistle::vocab_import
