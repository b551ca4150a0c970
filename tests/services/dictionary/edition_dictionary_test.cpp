// The check run before an engine start or a take: which edition category applies, and whether its
// dictionary counts as present.
#include "services/dictionary/edition_dictionary.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "services/dictionary/edition_terms.h"
#include "services/dictionary/preloaded_seeding.h"
#include "services/storage/open_database.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictionary {
namespace {

// A given edition wins if it names a category in exact spelling. Otherwise the application id
// decides: "podcast" with com.ferrowhistle.legal gives "legal", while "general" with
// com.ferrowhistle.desktop gives nothing, as neither names a category.
TEST(EditionCategoryTest, GivenEditionFirstThenTheApplicationId) {
  struct Case {
    std::optional<std::string_view> edition;
    std::string_view application_id;
    std::optional<std::string> category;
  };
  const Case cases[] = {
      {"healthcare", "com.ferrowhistle.insurance", "healthcare"}, {"legal", "com.ferrowhistle.desktop", "legal"},
      {"general", "com.ferrowhistle.insurance", "insurance"},     {std::nullopt, "com.ferrowhistle.finance", "finance"},
      {"Healthcare", "com.ferrowhistle.desktop", std::nullopt},  // exact spelling only
      {"general", "com.ferrowhistle.desktop", std::nullopt},      {"podcast", "com.ferrowhistle.legal", "legal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edition_category(c.edition, c.application_id), c.category)
        << c.edition.value_or("<none>") << " " << c.application_id;
  }
}

// "none", the category, or "error: " and the text.
std::string outcome(const std::expected<std::optional<std::string>, std::string>& result) {
  // Folding the three possible results into one string lets each test state its expectation in a
  // single comparison that also prints well on failure.
  if (!result) return "error: " + result.error();
  return result->value_or("none");
}

// The state starts without a database, and only tests that call open() get one. Tests then go
// through ensure() and read the captured log, because the log text is what tells a verified
// dictionary from a seeded or a recovered one.
class EnsureEditionDictionaryTest : public ::testing::Test {
 protected:
  void open() {
    auto db = storage::open_database(temp_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db.has_value()) << db.error().display();
    state_->db->set(std::move(*db));
  }
  // The lock lasts for this call only, so the check that follows can take it again.
  void execute(std::string_view sql) {
    auto db = state_->db->lock();
    ASSERT_TRUE((*db)->execute(sql).has_value()) << sql;
  }
  // With the default application id, an edition of "general" resolves to insurance. The fixed name
  // "initialize_engine" is the prefix expected on the log lines.
  auto ensure(std::optional<std::string_view> edition, std::string_view application_id = "com.ferrowhistle.insurance") {
    return ensure_edition_dictionary(state_->db, edition, "initialize_engine", application_id);
  }

  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  testing::LogCapture log_;
};

// No category applies here, so the check must finish before it asks for the database, which was
// never opened.
TEST_F(EnsureEditionDictionaryTest, GeneralEditionNeedsNoDatabase) {
  EXPECT_EQ(outcome(ensure("general", "com.ferrowhistle.desktop")), "none");
}

// Only the application id differs from the test above: insurance now applies, and its dictionary
// cannot be checked without a database.
TEST_F(EnsureEditionDictionaryTest, EditionWithoutDatabaseIsNotReady) {
  EXPECT_EQ(outcome(ensure("general")), "error: Database not initialized");
}

// Presence does not mean completeness. A single insurance row is enough to pass as verified, and
// the rest of the embedded terms are not added.
TEST_F(EnsureEditionDictionaryTest, RowsOrTombstonesCountAsPresent) {
  open();
  execute(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, created_at) "
      "VALUES ('insurance-0123456789abcdef', 'subrogation', '[]', 'insurance', 1, '2024-01-01T00:00:00+00:00')");
  EXPECT_EQ(outcome(ensure("general")), "insurance");
  EXPECT_NE(log_.text().find("initialize_engine: verified insurance dictionary with 1 terms"), std::string::npos)
      << log_.text();

  // Every preloaded term deleted by the user: present with 0 rows, nothing is restored.
  log_.clear();
  // The tombstone is what separates a category the user has emptied from one that was never
  // filled; without it the check would seed legal again.
  execute(
      "INSERT INTO dictionary_tombstones (id, category, created_at) "
      "VALUES ('legal-0123456789abcdef', 'legal', '2024-01-01T00:00:00+00:00')");
  EXPECT_EQ(outcome(ensure("legal")), "legal");
  EXPECT_NE(log_.text().find("initialize_engine: verified legal dictionary with 0 terms"), std::string::npos)
      << log_.text();
}

// The same empty category is met twice and must be reported differently: as a normal first start
// before any seeding, and as an error once a seeding has taken place.
TEST_F(EnsureEditionDictionaryTest, EmptyCategoryIsSeededFromTheEmbeddedTerms) {
  open();
  const auto embedded = load_preloaded_dictionary("healthcare");
  ASSERT_TRUE(embedded.has_value());
  // Takes the lock anew on each call and releases it before returning, so it can be used between
  // the checks.
  const auto stored = [&] {
    auto db = state_->db->lock();
    return *count_dictionary_terms(**db, "healthcare");
  };
  // The embedded size appears twice, as the final and as the expected count, because a recovery
  // must restore all terms and not just some.
  const std::string counts = fmt::format("(existing=0, final={0}, expected=Some({0}))", embedded->size());

  // A new database: the first seeding is the normal first start, not a fault.
  log_.clear();
  EXPECT_EQ(outcome(ensure("healthcare")), "healthcare");
  EXPECT_EQ(stored(), static_cast<std::int64_t>(embedded->size()));
  // Compares the entire log, so any additional line, such as a fault report on a first start,
  // would fail the test.
  EXPECT_EQ(log_.text(), fmt::format("initialize_engine: healthcare dictionary seeded from embedded terms for the "
                                     "first time (final={0}, expected={0})",
                                     embedded->size()));

  // Present now: the next check only verifies.
  log_.clear();
  EXPECT_EQ(outcome(ensure("healthcare")), "healthcare");
  EXPECT_NE(log_.text().find("initialize_engine: verified healthcare dictionary"), std::string::npos) << log_.text();

  // Rows that were seeded before and are gone (no tombstones) are a fault, recovered and reported.
  log_.clear();
  // Rows are removed directly and leave no tombstones, so the loss does not look like the user's
  // own deletion.
  execute("DELETE FROM dictionary WHERE category = 'healthcare'");
  EXPECT_EQ(outcome(ensure("healthcare")), "healthcare");
  EXPECT_EQ(stored(), static_cast<std::int64_t>(embedded->size()));
  EXPECT_TRUE(log_.contains(spdlog::level::err,
                            "initialize_engine: healthcare dictionary was missing at runtime and "
                            "recovered from embedded terms " +
                                counts))
      << log_.text();
}

// An unreadable count is returned as an error and not taken as zero, which would set off a
// seeding.
TEST_F(EnsureEditionDictionaryTest, UnreadableCountsNameTheCategory) {
  open();
  execute("DROP TABLE dictionary_tombstones");
  const auto tombstones = ensure("finance");
  ASSERT_FALSE(tombstones.has_value());
  EXPECT_TRUE(tombstones.error().starts_with("Failed to count deleted finance terms: Query error: "))
      << tombstones.error();

  // The tombstone table is still missing at this point, yet the error now names the terms, so the
  // terms are counted first.
  execute("ALTER TABLE dictionary RENAME TO dictionary_old");
  const auto terms = ensure("finance");
  ASSERT_FALSE(terms.has_value());
  EXPECT_TRUE(terms.error().starts_with("Failed to count finance dictionary terms: Query error: ")) << terms.error();
}

}  // namespace
}  // namespace ferrowhistle::dictionary
