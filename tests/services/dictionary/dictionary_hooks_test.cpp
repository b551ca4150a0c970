/*
 * Checks two things that happen around the dictionary: recognising a stable id by its shape, and
 * the one-time step that turns learned corrections into dictionary rows when a database is opened.
 * The migration tests reopen one file to show that the outcome is stored in it. A marker in
 * fw_meta decides whether the step runs, so the tests delete it, keep it or make it unreadable.
 */
#include <gtest/gtest.h>

#include "services/database/meta.h"
#include "services/database/stable_ids.h"
#include "services/dictionary/learned_targets_migration.h"
#include "support/database_fixture.h"

namespace ferrowhistle::dictionary {
namespace {

using namespace database::testing;

// An id is stable when it is exactly the category, a hyphen and sixteen hex digits of either case.
// The rule is purely textual, so an empty category accepts an id that begins with the hyphen.
TEST(StableDictionaryId, CategoryHyphenAndSixteenHexDigits) {
  const struct {
    const char* id;
    const char* category;
    bool stable;
  } cases[] = {
      {"insurance-0123456789abcdef", "insurance", true},
      {"insurance-0123456789ABCDEF", "insurance", true},
      {"legal-aBcDeF0123456789", "legal", true},
      {"insurance-0123456789abcdef", "legal", false},
      {"insurance-0123456789abcde", "insurance", false},
      {"insurance-0123456789abcdef0", "insurance", false},
      {"insurance-0123456789abcdeg", "insurance", false},
      {"insurance_0123456789abcdef", "insurance", false},
      {"insurancex0123456789abcdef", "insurance", false},
      {"-0123456789abcdef", "", true},
      {"insurance-０123456789abcde", "insurance", false},  // a full-width digit is not ASCII
      {"", "insurance", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(database::is_stable_dictionary_id(c.id, c.category), c.stable) << c.id << " / " << c.category;
  }
}

class LearnedTargetsMigrationTest : public ::testing::Test {
 protected:
  // The path is the same on each call, so a second opening in one test sees what the first one
  // stored.
  std::unique_ptr<database::Database> open() { return open_fresh(temp_.path() / "ferrowhistle.db"); }
  std::optional<std::string> marker(database::Database& db) {
    return *database::get_meta_value(db, kLearnedTargetsMarker);
  }
  TempFolder temp_;
};

// An opening with no candidates still writes the marker, so the step counts as done.
TEST_F(LearnedTargetsMigrationTest, MarksAFileWithNothingToLearnOnFirstOpening) {
  auto db = open();
  EXPECT_EQ(marker(*db), "1");
}

TEST_F(LearnedTargetsMigrationTest, FailureIsLoggedAndRetriedAtTheNextOpening) {
  {
    auto db = open();
    // The first opening has already set the marker; unless it is removed, the next opening would
    // skip the step.
    exec(*db, "DELETE FROM fw_meta");
    exec(*db,
         "INSERT INTO correction_candidates (original, corrected, occurrence_count) VALUES ('xilorex', 'Xylorex', 3)");
    // The trigger is stored in the file and so still refuses inserts after the database is closed
    // and reopened.
    exec(*db, "CREATE TRIGGER refuse BEFORE INSERT ON dictionary BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  }
  LogCapture log;
  {
    auto db = open();
    // A missing marker after the failure is what makes the following opening try again.
    EXPECT_EQ(marker(*db), std::nullopt);
    EXPECT_EQ(log.count_containing("Learned targets migration failed: Query error: refused"), 1u);
    exec(*db, "DROP TRIGGER refuse");
  }
  auto db = open();
  EXPECT_EQ(marker(*db), "1");
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM dictionary WHERE id = 'learned-Xylorex'"), 1);
}

// The candidate has reached its three occurrences and would be learned, so the empty dictionary
// shows that the marker alone stopped the step.
TEST_F(LearnedTargetsMigrationTest, SetMarkerSkipsTheStep) {
  auto db = open();
  exec(*db,
       "INSERT INTO correction_candidates (original, corrected, occurrence_count) VALUES ('xilorex', 'Xylorex', 3)");
  run_learned_targets_migration(*db);
  EXPECT_EQ(marker(*db), "1");
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM dictionary"), 0);
}

// With the table gone, neither reading nor writing the marker can work. There are no candidates
// either, so the step has nothing to store and logs no failure.
TEST_F(LearnedTargetsMigrationTest, UnreadableMarkerCountsAsAbsentAndNeverThrows) {
  auto db = open();
  exec(*db, "DROP TABLE fw_meta");
  LogCapture log;
  run_learned_targets_migration(*db);  // the marker write fails too; that is ignored
  EXPECT_EQ(log.count_containing("Learned targets migration failed"), 0u);
}

}  // namespace
}  // namespace ferrowhistle::dictionary
