// Classifying word-list rows against a real dictionary file, and paging through an open review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_fixture.h"
#include "services/dictionary/stable_ids.h"
#include "services/vocab_import/import_review.h"
#include "services/vocab_import/import_review_slot.h"

namespace ferrowhistle::vocab_import {
namespace {

using nlohmann::ordered_json;

// An unset set or category means that the row names none itself; for the set, the one chosen for
// the import then applies.
ImportRow review_row(std::string term, std::vector<std::string> alternatives = {},
                     std::optional<std::string> vocab_set = std::nullopt,
                     std::optional<std::string> category = std::nullopt) {
  ImportRow row;
  row.term = std::move(term);
  row.alternatives = std::move(alternatives);
  row.vocab_set = std::move(vocab_set);
  row.category = std::move(category);
  return row;
}

// Writes a duplicate as "duplicate@0", with the index of the row it repeats, so one comparison
// covers both the status and the link.
std::vector<std::string> statuses(const std::vector<ClassifiedRow>& classified) {
  std::vector<std::string> texts;
  for (const ClassifiedRow& entry : classified) {
    std::string text(status_text(entry.status));
    if (entry.first_row) text += "@" + std::to_string(*entry.first_row);
    texts.push_back(text);
  }
  return texts;
}

class ImportReviewTest : public dictionary::testing::DatabaseTest {
 protected:
  // Reads the dictionary as it is at the time of the call, so it has to come after the rows and
  // tombstones a test adds.
  ImportDictionarySnapshot snapshot() {
    auto loaded = load_import_snapshot(db());
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return loaded.value_or(ImportDictionarySnapshot{});
  }
};

TEST(CanonicalCategoryTest, MedicalInAnyCaseIsHealthcareAndOthersKeepTheirCase) {
  EXPECT_EQ(canonical_category(" MeDiCaL "), "healthcare");
  // The alias applies to the whole name, not to a name that merely starts with it.
  EXPECT_EQ(canonical_category("medicals"), "medicals");
  EXPECT_EQ(canonical_category(" Legal "), "Legal");
}

TEST_F(ImportReviewTest, RowsAreClassifiedBySetCaseInsensitivelyWithExistingBeforeDeleted) {
  add("c1", "Troponin", "[]", "healthcare", "Cardio");
  add("u1", "Certiorari", "[]", "legal");
  // The id comes from the lower-case term although the row above stores it capitalised.
  // "Certiorari" is thus both present, outside any set, and marked as deleted, which is what puts
  // the order of the two checks to the test.
  const std::string laches_id = dictionary::stable_dictionary_id("certiorari", "legal");
  exec("INSERT INTO dictionary_tombstones (id, category, created_at) VALUES ('" + laches_id +
       "', 'legal', '2024-01-01T00:00:00+00:00'), ('learned-zolpidem', 'learned', '2024-01-01T00:00:00+00:00')");
  // One snapshot serves both calls below; only the chosen set changes between them.
  const auto current = snapshot();

  const std::vector<ImportRow> rows = {
      review_row("troponin"),          review_row("Zolpidem"), review_row("certiorari"),
      review_row("troponin", {}, "X"), review_row("TROPONIN"), review_row("newterm"),
  };
  // With the chosen set written in other capitals the set's term is existing; the deleted preloaded
  // term is only re-added outside the set; the same term in another named set is its own key.
  EXPECT_EQ(statuses(classify_import_rows(rows, " cardio ", current, false)),
            (std::vector<std::string>{"existing", "deleted", "deleted", "new", "duplicate@0", "new"}));
  // Without a set the term is only in Cardio, so it is new; the re-added preloaded term is existing.
  EXPECT_EQ(statuses(classify_import_rows(rows, "", current, false)),
            (std::vector<std::string>{"new", "deleted", "existing", "new", "duplicate@0", "new"}));
}

// With the last argument true, the category becomes part of a row's key. The stored "medical" and
// the rows' "healthcare" and " Medical " are one category, so the first row exists and the third
// repeats it. The row without a category shares its key with the "general" row, hence duplicate@1.
TEST_F(ImportReviewTest, TheOwnExportKeysRowsByCategoryToo) {
  add("h1", "Stent", "[]", "medical");
  const std::vector<ImportRow> rows = {
      review_row("stent", {}, std::nullopt, "healthcare"),
      review_row("stent", {}, std::nullopt, "general"),
      review_row("stent", {}, std::nullopt, " Medical "),
      review_row("stent"),
  };
  EXPECT_EQ(statuses(classify_import_rows(rows, "", snapshot(), true)),
            (std::vector<std::string>{"existing", "new", "duplicate@0", "duplicate@1"}));
}

// Needs no database: tests hand the review a snapshot they filled themselves, and the slot keeps
// the open review between calls.
class ReviewSlotTest : public ::testing::Test {
 protected:
  // Opens a review over the given rows, numbering their lines from 1. The token is taken first
  // because the review is built with it, and storing the review replaces the one that was open.
  void open(std::vector<ImportRow> rows, ImportDictionarySnapshot snapshot = {}) {
    ParsedWordList parsed;
    parsed.format = WordListFormat::Csv;
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].line = i + 1;
    parsed.rows = std::move(rows);
    token_ = slot_.next_token();
    slot_.store(ImportReview(token_, std::move(parsed), std::move(snapshot)));
  }
  // Overwrites the request's token with the current one, so tests of ended reviews call the slot
  // directly instead.
  ordered_json view(ReviewPageRequest request) {
    request.token = token_;
    auto page = slot_.view(request);
    EXPECT_TRUE(page.has_value()) << page.error();
    return page.value_or(ordered_json());
  }
  static std::vector<std::string> terms(const ordered_json& page) {
    std::vector<std::string> texts;
    for (const auto& row : page["rows"]) texts.push_back(row["term"]);
    return texts;
  }

  ImportReviewSlot slot_;
  std::string token_;
};

TEST_F(ReviewSlotTest, TokensCountFromOneAndANewReviewEndsTheOldOne) {
  open({review_row("a")});
  EXPECT_EQ(token_, "import-1");
  const std::string first = token_;
  open({review_row("b")});
  EXPECT_EQ(token_, "import-2");
  EXPECT_EQ(slot_.view({.token = first, .limit = 10}).error(), kReviewEndedMessage);
  slot_.cancel();
  EXPECT_EQ(slot_.view({.token = token_, .limit = 10}).error(), kReviewEndedMessage);
  slot_.cancel();  // nothing open: still fine
  // Cancelling does not reset the counter, so the token of an ended review is not handed out
  // again.
  EXPECT_EQ(slot_.next_token(), "import-3");
}

TEST_F(ReviewSlotTest, FiltersSearchAndPagingCountEveryRow) {
  ImportDictionarySnapshot known;
  // A known pair is the lower-case term, the byte 0xFF and the lower-case set, empty here. That
  // byte does not occur in valid UTF-8, so term and set cannot run into each other.
  known.pairs.insert(std::string("aspirin tablets") + '\xff');
  open({review_row("aspirin tablets"), review_row("acetylsalicylic", {"ASPIRIN"}), review_row("Ibuprofen"),
        review_row("ibuprofen")},
       std::move(known));

  const ordered_json all = view({.limit = 10});
  // Of the four rows, the first is in the snapshot and the last repeats "Ibuprofen" in lower case,
  // which leaves two new ones.
  EXPECT_EQ(all["counts"], (ordered_json{{"new", 2}, {"existing", 1}, {"duplicate", 1}, {"deleted", 0}}));
  EXPECT_EQ(all["matching"], 4);
  EXPECT_EQ(all["rows"][1], (ordered_json{{"id", 1},
                                          {"line", 2},
                                          {"term", "acetylsalicylic"},
                                          {"alternatives", {"ASPIRIN"}},
                                          {"category", nullptr},
                                          {"set", nullptr},
                                          {"status", "new"}}));

  struct Case {
    std::optional<std::string> status;
    std::optional<std::string> search;
    std::vector<std::string> terms;
  };
  // Status names are case-sensitive, and an unknown one such as "New" filters nothing. A search is
  // trimmed, ignores case and also looks at alternatives, which is how "aspirin" finds
  // "acetylsalicylic". A blank search filters nothing, and when both filters are given a row must
  // pass both.
  const Case cases[] = {
      {"all", std::nullopt, {"aspirin tablets", "acetylsalicylic", "Ibuprofen", "ibuprofen"}},
      {"ALL", std::nullopt, {"aspirin tablets", "acetylsalicylic", "Ibuprofen", "ibuprofen"}},
      {"New", std::nullopt, {"aspirin tablets", "acetylsalicylic", "Ibuprofen", "ibuprofen"}},
      {"new", std::nullopt, {"acetylsalicylic", "Ibuprofen"}},
      {"duplicate", std::nullopt, {"ibuprofen"}},
      {std::nullopt, " Aspirin ", {"aspirin tablets", "acetylsalicylic"}},
      {"new", "aspirin", {"acetylsalicylic"}},
      {std::nullopt, "   ", {"aspirin tablets", "acetylsalicylic", "Ibuprofen", "ibuprofen"}},
  };
  for (const Case& c : cases) {
    const ordered_json page = view({.status = c.status, .search = c.search, .limit = 10});
    EXPECT_EQ(terms(page), c.terms) << c.status.value_or("-") << " / " << c.search.value_or("-");
    EXPECT_EQ(page["matching"], c.terms.size());
    // The counts describe the whole review whatever the filter, while "matching" follows the
    // filter.
    EXPECT_EQ(page["counts"], all["counts"]);
  }

  EXPECT_EQ(terms(view({.offset = 1, .limit = 2})), (std::vector<std::string>{"acetylsalicylic", "Ibuprofen"}));
  // An offset past the end is no error: the page is empty, yet still reports how many rows match.
  const ordered_json beyond = view({.offset = 9, .limit = 2});
  EXPECT_TRUE(beyond["rows"].empty());
  EXPECT_EQ(beyond["matching"], 4);
}

TEST_F(ReviewSlotTest, APageHoldsAtMost500Rows) {
  std::vector<ImportRow> rows;
  for (int i = 0; i < 600; ++i) rows.push_back(review_row("term " + std::to_string(i)));
  open(std::move(rows));
  // The limit is cut to 500 without an error, and "matching" still says 600, which tells the
  // caller that more pages follow.
  const ordered_json page = view({.limit = 10000});
  EXPECT_EQ(page["rows"].size(), 500u);
  EXPECT_EQ(page["matching"], 600);
}

TEST_F(ReviewSlotTest, TheChosenSetDecidesWhatIsExistingAndAnUnusableNameIsUsedAsSent) {
  ImportDictionarySnapshot known;
  known.pairs.insert(std::string("stent") + '\xff' + "cardio");
  open({review_row("stent")}, std::move(known));
  // Statuses are worked out for the set in each request, so one open review answers differently as
  // the set changes. The name is trimmed and lower-cased before it is compared with the stored
  // pair.
  EXPECT_EQ(view({.set = "  Cardio ", .limit = 5})["rows"][0]["status"], "existing");
  EXPECT_EQ(view({.set = std::nullopt, .limit = 5})["rows"][0]["status"], "new");
  // A name of 61 characters does not fail the view; it simply matches no stored pair.
  EXPECT_EQ(view({.set = std::string(61, 'x'), .limit = 5})["rows"][0]["status"], "new");
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
