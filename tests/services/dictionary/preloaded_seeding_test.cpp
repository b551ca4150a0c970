/*
 * Checks the copying of a built-in edition's terms into the dictionary table, above all when it is
 * repeated over a table the user has changed. A short fixed insurance list goes in through seed,
 * and the table is read back and searched by term text. Stable ids tie a row to its built-in term,
 * so the deletions, edits and older ids in these tests are all set up through them. The last cases
 * call ensure_preloaded_dictionary instead, which takes the embedded lists, reports its counts in
 * the log and also refreshes the engine.
 */
#include "services/dictionary/preloaded_seeding.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "services/database/list_queries.h"
#include "services/database/meta.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/stable_ids.h"

namespace ferrowhistle::dictionary {
namespace {

using database::DictionaryTerm;

// The result is dereferenced directly, so this JSON has to stay valid for the reader. "bordereau"
// is the one term kept out of the prompt, which lets the tests see that the flag is really carried
// over and not just left at true.
std::vector<DictionaryTerm> fixture_terms() {
  auto terms = read_preloaded_dictionary("insurance", R"([
    {"term": "subrogation", "alternatives": ["subrogration"], "category": "insurance", "use_in_prompt": true},
    {"term": "cedent", "alternatives": ["seedent"], "category": "insurance", "use_in_prompt": true},
    {"term": "bordereau", "alternatives": ["bordero"], "category": "insurance", "use_in_prompt": false},
    {"term": "coinsurance", "alternatives": ["co insurance"], "category": "insurance", "use_in_prompt": true}
  ])");
  return *terms;
}

class SeedingTest : public testing::DatabaseTest {
 protected:
  // A failed seeding reports its error text here and then yields -1, a count that no caller
  // expects, so the comparison at the call fails as well.
  std::int64_t seed(const std::vector<DictionaryTerm>& terms) {
    auto seeded = seed_preloaded_dictionary(db(), "insurance", terms);
    EXPECT_TRUE(seeded.has_value()) << seeded.error().display();
    return seeded.value_or(-1);
  }
  std::vector<DictionaryTerm> rows() { return *database::list_dictionary_terms(db()); }
  // The pointer leads into the vector passed in, so callers keep the rows in a local variable for
  // as long as they use it. The text must match exactly, case included; nullptr means there is no
  // such row.
  const DictionaryTerm* find(const std::vector<DictionaryTerm>& rows, std::string_view term) {
    for (const auto& r : rows) {
      if (r.term == term) return &r;
    }
    return nullptr;
  }
};

TEST_F(SeedingTest, SeedingTwiceChangesNothing) {
  const auto terms = fixture_terms();
  EXPECT_EQ(seed(terms), 4);
  const auto first = rows();
  // The answer counts the terms put through, not the rows changed: the second run says 4 again
  // although the table stays identical.
  EXPECT_EQ(seed(terms), 4);
  EXPECT_EQ(rows(), first);
  EXPECT_EQ(first.size(), 4U);
  EXPECT_EQ(find(first, "cedent")->id, stable_dictionary_id("cedent", "insurance"));
  EXPECT_FALSE(find(first, "bordereau")->use_in_prompt);
}

TEST_F(SeedingTest, TombstonesEditsAndUneditedRows) {
  const auto terms = fixture_terms();
  seed(terms);
  // The user deleted "cedent", edited "subrogation"; "bordereau" is as seeded but outdated.
  exec(
      fmt::format("DELETE FROM dictionary WHERE id = '{0}'; INSERT INTO dictionary_tombstones (id, category, "
                  "created_at) VALUES ('{0}', 'insurance', '2024-01-01T00:00:00+00:00')",
                  stable_dictionary_id("cedent", "insurance")));
  exec(
      "UPDATE dictionary SET alternatives = '[\"mine\"]', use_in_prompt = 0, user_modified = 1 "
      "WHERE term = 'subrogation'");
  // user_modified is not touched here, so the row still counts as unedited and the next seeding
  // may overwrite both columns.
  exec("UPDATE dictionary SET alternatives = '[]', use_in_prompt = 1 WHERE term = 'bordereau'");

  // Of 4 terms, "cedent" is skipped and 3 are counted. "subrogation" is among the 3 even though
  // its edited row keeps the user's values.
  EXPECT_EQ(seed(terms), 3);  // the tombstoned term is not even tried
  const auto after = rows();
  EXPECT_EQ(find(after, "cedent"), nullptr);
  EXPECT_EQ(find(after, "subrogation")->alternatives, std::vector<std::string>{"mine"});
  EXPECT_FALSE(find(after, "subrogation")->use_in_prompt);
  EXPECT_EQ(find(after, "bordereau")->alternatives, std::vector<std::string>{"bordero"});
  EXPECT_FALSE(find(after, "bordereau")->use_in_prompt);
}

TEST_F(SeedingTest, LegacyIdsAreMovedOnceKeepingTheUsersEdits) {
  const auto terms = fixture_terms();
  const std::string legacy_subrogation = legacy_dictionary_id("subrogation", "insurance");
  const std::string legacy_cedent = legacy_dictionary_id("cedent", "insurance");
  const std::string legacy_bordereau = legacy_dictionary_id("bordereau", "insurance");
  const std::string legacy_coinsurance = legacy_dictionary_id("coinsurance", "insurance");
  // Without the edited flag this row is moved and then refreshed, so "old" gives way to the
  // built-in alternative.
  add(legacy_subrogation, "subrogation", "[\"old\"]", "insurance");
  add(legacy_cedent, "Cedent (reinsurance)", "[]", "insurance");  // the user changed the term text
  // Two rows meet on one stable id: an unedited copy already at the stable id and the user's edited
  // legacy row (kept), and the reverse for coinsurance (the edited row at the stable id stays).
  add(stable_dictionary_id("bordereau", "insurance"), "bordereau", "[]", "insurance");
  // The last argument sets the edited flag and the empty string before it means no vocabulary set.
  // The flag decides which of two rows meeting on one id survives.
  add(legacy_bordereau, "bordereau", "[\"my bordero\"]", "insurance", "", 1);
  add(stable_dictionary_id("coinsurance", "insurance"), "coinsurance", "[\"mine\"]", "insurance", "", 1);
  add(legacy_coinsurance, "coinsurance", "[]", "insurance");
  add("insurance-notes", "my notes", "[]", "insurance");  // not an id of this scheme: left alone

  seed(terms);
  const auto after = rows();
  // Seven rows went in. The two for bordereau and the two for coinsurance each become one, which
  // leaves five, and seeding adds none because all four built-in terms already have a row.
  ASSERT_EQ(after.size(), 5U);
  const DictionaryTerm* cedent = find(after, "Cedent (reinsurance)");
  ASSERT_NE(cedent, nullptr);
  // The id belongs to "cedent" although the row's text differs, so the row is matched through its
  // legacy id and not through its text.
  EXPECT_EQ(cedent->id, stable_dictionary_id("cedent", "insurance"));
  // The row was added without the flag. The move has to set it because the text differs from the
  // built-in term; otherwise the seeding that follows could overwrite the user's wording.
  EXPECT_TRUE(cedent->user_modified);
  EXPECT_EQ(find(after, "subrogation")->id, stable_dictionary_id("subrogation", "insurance"));
  EXPECT_EQ(find(after, "subrogation")->alternatives, std::vector<std::string>{"subrogration"});  // refreshed
  EXPECT_EQ(find(after, "bordereau")->alternatives, std::vector<std::string>{"my bordero"});
  EXPECT_EQ(find(after, "bordereau")->id, stable_dictionary_id("bordereau", "insurance"));
  EXPECT_EQ(find(after, "coinsurance")->alternatives, std::vector<std::string>{"mine"});
  EXPECT_EQ(find(after, "my notes")->id, "insurance-notes");
  // The three are subrogation, cedent and bordereau. The legacy row of coinsurance gives way to
  // the edited one already at the stable id, so it is not counted as moved.
  EXPECT_TRUE(log_.contains(spdlog::level::info, "Dictionary id migration for insurance: 3 rows moved to stable ids"));
  // The marker is kept per category in the meta table and makes the move a one-time step, as the
  // second seeding below shows.
  EXPECT_TRUE(database::get_meta_value(db(), id_migration_marker("insurance"))->has_value());

  // Once only: a legacy row written afterwards stays where it is.
  log_.clear();
  add(legacy_dictionary_id("late", "insurance"), "late", "[]", "insurance");
  seed(terms);
  EXPECT_EQ(
      number(fmt::format("SELECT COUNT(*) FROM dictionary WHERE id = '{}'", legacy_dictionary_id("late", "insurance"))),
      1);
  EXPECT_EQ(log_.count_containing("Dictionary id migration"), 0U);
}

TEST_F(SeedingTest, EnsurePreloadedDictionaryCountsAndReports) {
  const auto embedded = load_preloaded_dictionary("finance");
  ASSERT_TRUE(embedded.has_value());
  // The expected number is taken from the embedded list itself, so the test holds when terms are
  // added to or removed from it.
  const auto expected = static_cast<std::int64_t>(embedded->size());
  EXPECT_EQ(ensure_preloaded_dictionary(state_->db, state_->engine, "finance"), expected);

  // A deleted term stays deleted, and its tombstone makes up the difference: no warning.
  exec(
      fmt::format("DELETE FROM dictionary WHERE id = '{0}'; INSERT INTO dictionary_tombstones (id, category, "
                  "created_at) VALUES ('{0}', 'finance', '2024-01-01T00:00:00+00:00')",
                  embedded->front().id));
  // The first run logged its own lines; clearing them makes the counts below speak for the second
  // run alone.
  log_.clear();
  EXPECT_EQ(ensure_preloaded_dictionary(state_->db, state_->engine, "finance"), expected - 1);
  EXPECT_EQ(log_.count_containing("still incomplete"), 0U);
  EXPECT_EQ(log_.count_containing(fmt::format("Embedded finance dictionary ensured: existing={0}, upserted={0}, "
                                              "final={0}, expected={1}",
                                              expected - 1, expected)),
            1U);

  EXPECT_EQ(ensure_preloaded_dictionary(state_->db, state_->engine, "general").error(),
            "Unknown preloaded dictionary category: general");
}

TEST_F(SeedingTest, EnsureAnswersTheStoredSeedingWhenTheEngineCannotBeToldOfIt) {
  // The prompt terms cannot be read, but the seeding itself works.
  exec("DROP TABLE vocab_sets");
  // The refresh after seeding needs the dropped table, the seeding does not. The stored count is
  // therefore still the answer, and the failed refresh appears only in the log.
  const auto count = ensure_preloaded_dictionary(state_->db, state_->engine, "legal");
  ASSERT_TRUE(count.has_value()) << count.error();
  EXPECT_GT(*count, 0);
  EXPECT_EQ(log_.count_containing("Preloaded dictionary: recognition context refresh failed: Failed to get user terms"),
            1U);
}

TEST_F(SeedingTest, NoConnection) {
  state_->db->set(nullptr);
  EXPECT_EQ(ensure_preloaded_dictionary(state_->db, state_->engine, "legal").error(), "Database not initialized");
}

}  // namespace
}  // namespace ferrowhistle::dictionary
