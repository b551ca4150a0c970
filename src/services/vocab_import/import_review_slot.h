#pragma once
// The one open word-list import review: the file as read, the dictionary as it was
// then, and the token the page names it by. Views page through it; apply and cancel end it.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/vocab_import/import_review.h"
#include "services/vocab_import/word_list_rows.h"
#include "util/guarded.h"

namespace ferrowhistle::vocab_import {

inline constexpr std::string_view kReviewEndedMessage = "This review has ended. Choose the file again.";
inline constexpr std::size_t kMaxReviewPageRows = 500;

class ImportReview {
 public:
  ImportReview(std::string token, ParsedWordList parsed, ImportDictionarySnapshot snapshot)
      : token_(std::move(token)), parsed_(std::move(parsed)), snapshot_(std::move(snapshot)) {}

  const std::string& token() const { return token_; }
  const ParsedWordList& parsed() const { return parsed_; }
  bool is_own_export() const { return parsed_.format == WordListFormat::FerrowhistleExport; }

  // The rows classified against the preview's dictionary for this chosen set; worked out once per
  // set and kept, so that paging through a long file does not classify it again on every page.
  const std::vector<ClassifiedRow>& classification(const std::string& chosen_set);
  // Per row, its lower-cased term and alternatives joined by a byte no search text holds.
  const std::vector<std::string>& search_texts();

 private:
  std::string token_;
  ParsedWordList parsed_;
  ImportDictionarySnapshot snapshot_;
  std::map<std::string, std::vector<ClassifiedRow>> classifications_;
  std::optional<std::vector<std::string>> search_texts_;
};

struct ReviewPageRequest {
  std::string token{};
  std::optional<std::string> set{};
  std::optional<std::string> status{};
  std::optional<std::string> search{};
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

class ImportReviewSlot {
 public:
  // "import-" and the next number of this slot's counter, starting from 1; never reused.
  std::string next_token();
  // Replaces any open review.
  void store(ImportReview review);
  // Drops the open review, if any.
  void cancel();
  // The page's view: counts of every status, the number of rows passing the filters, and at most
  // 500 of those from offset on. Fails with kReviewEndedMessage when the token is not the open one.
  std::expected<nlohmann::ordered_json, std::string> view(const ReviewPageRequest& request);

  // For the apply step, which holds the slot through its whole database work.
  Guarded<std::optional<ImportReview>>& reviews() { return reviews_; }

 private:
  std::atomic<std::uint64_t> counter_{1};
  Guarded<std::optional<ImportReview>> reviews_;
};

// The set a view classifies with: always "" for the program's own export; else "" for a blank
// one, the normalised name when it passes the set rules, and the text as sent when it does not.
std::string view_chosen_set(const ImportReview& review, const std::optional<std::string>& set);

}  // namespace ferrowhistle::vocab_import
