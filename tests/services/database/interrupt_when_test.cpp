#include "services/database/interrupt_when.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/database_fixture.h"

namespace ferrowhistle::database {
namespace {

using namespace testing;

// A text index in many parts, merged a step at a time: a step asked to end does so at its first
// question and loses only its own work, the index keeps every row and stays whole, and the same
// step runs to its end once nobody waits.
TEST(InterruptWhenTest, EndsAMergeStepAndLeavesTheIndexWhole) {
  TempFolder temp;
  auto db = open_fresh(temp.path() / "interrupted.db");
  exec(*db, "CREATE VIRTUAL TABLE words USING fts5(text, tokenize = 'trigram')");
  exec(*db, "INSERT INTO words(words, rank) VALUES('automerge', 0)");
  for (int row = 0; row < 40; ++row) {
    exec(*db, fmt::format("INSERT INTO words(text) VALUES('claim {} for water damage in the kitchen')", row));
  }
  const std::string merge = "INSERT INTO words(words, rank) VALUES('merge', 16)";
  const std::int64_t parts = scalar(*db, "SELECT count(*) FROM words_data");

  int asked = 0;
  {
    InterruptWhen ended(*db, [&] {
      ++asked;
      return true;
    });
    auto merged = db->execute(merge);
    ASSERT_FALSE(merged.has_value());
    EXPECT_TRUE(is_interrupted(merged.error())) << merged.error().display();
  }
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(db->autocommit());
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM words_data"), parts);
  exec(*db, "INSERT INTO words(words) VALUES('integrity-check')");

  {
    InterruptWhen nobody_waits(*db, [] { return false; });
    const std::int64_t before = scalar(*db, "SELECT total_changes()");
    ASSERT_TRUE(db->execute(merge).has_value());
    EXPECT_GT(scalar(*db, "SELECT total_changes()") - before, 1);
  }
  exec(*db, "INSERT INTO words(words) VALUES('integrity-check')");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM words WHERE words MATCH 'kitchen'"), 40);
  EXPECT_LT(scalar(*db, "SELECT count(*) FROM words_data"), parts);
}

}  // namespace
}  // namespace ferrowhistle::database
