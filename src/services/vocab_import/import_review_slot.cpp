/*
 * Holds the one open import review and serves filtered pages of its rows. A view request locks the
 * slot, checks the token, obtains the classification for the requested set and walks all rows once
 * to count, filter and cut out the page. Classifications and lower-cased search texts are built on
 * first use and kept inside the review, so paging and typing do not repeat that work. Storing a
 * new review or cancelling drops them along with the old one.
 */
#include "services/vocab_import/import_review_slot.h"

#include <algorithm>

#include "services/dictionary/vocab_sets.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

// This byte does not occur in valid UTF-8, so a search cannot match across the end of one text and
// the start of the next.
constexpr char kSearchSeparator = '\xff';

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json page_row(std::size_t id, const ImportRow& row, ImportRowStatus status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = id;
  json["line"] = row.line;
  json["term"] = row.term;
  json["alternatives"] = row.alternatives;
  json["category"] = optional_text(row.category);
  json["set"] = optional_text(row.vocab_set);
  json["status"] = status_text(status);
  return json;
}

}  // namespace

// Cached per chosen set. The result stays valid because it is computed from the review's own rows
// and snapshot, not from the live dictionary.
const std::vector<ClassifiedRow>& ImportReview::classification(const std::string& chosen_set) {
  auto found = classifications_.find(chosen_set);
  if (found == classifications_.end()) {
    found =
        classifications_.emplace(chosen_set, classify_import_rows(parsed_.rows, chosen_set, snapshot_, is_own_export()))
            .first;
  }
  return found->second;
}

// Entry i belongs to row i, which lets view index it by row id.
const std::vector<std::string>& ImportReview::search_texts() {
  if (!search_texts_) {
    std::vector<std::string> texts;
    texts.reserve(parsed_.rows.size());
    for (const ImportRow& row : parsed_.rows) {
      std::string joined = text::lowercase_full(row.term);
      for (const std::string& alternative : row.alternatives) {
        joined += kSearchSeparator;
        joined += text::lowercase_full(alternative);
      }
      texts.push_back(std::move(joined));
    }
    search_texts_ = std::move(texts);
  }
  return *search_texts_;
}

// fetch_add returns the value before the increment, so concurrent callers get different tokens.
std::string ImportReviewSlot::next_token() { return "import-" + std::to_string(counter_.fetch_add(1)); }

void ImportReviewSlot::store(ImportReview review) { reviews_.lock()->emplace(std::move(review)); }

void ImportReviewSlot::cancel() { reviews_.lock()->reset(); }

// An empty result means no set. A name the rules refuse is passed on as typed, so the view still
// answers rather than failing.
std::string view_chosen_set(const ImportReview& review, const std::optional<std::string>& set) {
  if (review.is_own_export() || !set) return std::string();
  const std::string_view trimmed = text::trim_white_space(*set);
  if (trimmed.empty()) return std::string();
  auto name = dictionary::validate_vocab_set_name(trimmed);
  return name ? std::move(*name) : *set;
}

std::expected<nlohmann::ordered_json, std::string> ImportReviewSlot::view(const ReviewPageRequest& request) {
  // Held to the end of the function, since the references taken below point into the review that
  // store or cancel would destroy.
  auto slot = reviews_.lock();
  if (!slot->has_value() || (*slot)->token() != request.token) {
    return std::unexpected(std::string(kReviewEndedMessage));
  }
  ImportReview& review = **slot;
  const std::optional<ImportRowStatus> wanted = request.status ? status_from_text(*request.status) : std::nullopt;
  const std::string search = request.search ? text::lowercase_full(text::trim_white_space(*request.search)) : "";
  const std::uint64_t page_size = std::min<std::uint64_t>(request.limit, kMaxReviewPageRows);

  const std::vector<ClassifiedRow>& classified = review.classification(view_chosen_set(review, request.set));
  // The search texts are requested only for a non-empty search; a null pointer turns the text
  // filter off.
  const std::vector<std::string>* texts = search.empty() ? nullptr : &review.search_texts();
  const std::vector<ImportRow>& rows = review.parsed().rows;

  std::uint64_t counts[4] = {0, 0, 0, 0};
  std::uint64_t matching = 0;
  nlohmann::ordered_json page = nlohmann::ordered_json::array();
  for (std::size_t id = 0; id < rows.size(); ++id) {
    const ImportRowStatus status = classified[id].status;
    // Counted before either filter, so the four totals cover the whole file whatever the page
    // shows. The enum values 0 to 3 serve as indexes.
    ++counts[static_cast<std::size_t>(status)];
    if (wanted && status != *wanted) continue;
    if (texts && (*texts)[id].find(search) == std::string::npos) continue;
    // matching keeps growing after the page is full, to give the total. With offset 50 and a page
    // size of 25, matches 50 to 74 are returned, counting from 0; an offset past the last match
    // gives an empty page.
    if (matching >= request.offset && page.size() < page_size) page.push_back(page_row(id, rows[id], status));
    ++matching;
  }

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["counts"] = nlohmann::ordered_json{
      {"new", counts[0]}, {"existing", counts[1]}, {"duplicate", counts[2]}, {"deleted", counts[3]}};
  result["matching"] = matching;
  result["rows"] = std::move(page);
  return result;
}

}  // namespace ferrowhistle::vocab_import
