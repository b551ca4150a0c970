// Learning targets and the learned dictionary rows, computed from correction candidates written
// straight into a real file.
#include "services/dictionary/learning_targets.h"

#include <gtest/gtest.h>

#include <tuple>

#include "dictionary_fixture.h"
#include "services/database/meta.h"
#include "services/dictionary/learned_targets_migration.h"
#include "services/dictionary/learned_terms.h"
#include "support/database_fixture.h"

namespace ferrowhistle::dictionary {
namespace {

// Adds what learning needs on top of the shared database: candidates with controlled times, and
// helpers that return a plain value after recording any error. A test usually writes candidates,
// then looks at the computed targets or calls apply() and reads the stored row.
class LearningTargetsTest : public testing::DatabaseTest {
 protected:
  // The base version opens the database and must come first. It leaves the candidates table alone,
  // so that is emptied here.
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("DELETE FROM correction_candidates");
  }

  // Each later call is recorded a second later, so the last candidate is the newest.
  void candidate(std::string_view original, std::string_view corrected, int count) {
    // The counter is raised before use and padded to two digits, so the first candidate gets
    // 10:00:01. It fills the seconds field, which limits one test to 59 candidates with valid,
    // ordered times.
    exec(
        fmt::format("INSERT INTO correction_candidates (original, corrected, occurrence_count, created_at, updated_at) "
                    "VALUES ('{0}', '{1}', {2}, '2024-05-01 10:00:{3:02}', '2024-05-01 10:00:{3:02}')",
                    original, corrected, count, ++clock_));
  }

  std::vector<LearningTarget> targets() {
    auto listed = list_learning_targets(db());
    // The message is only evaluated on failure, so error() is not called on a successful result.
    EXPECT_TRUE(listed.has_value()) << listed.error().display();
    return listed.value_or(std::vector<LearningTarget>{});
  }
  // Returns an empty target when there is none, so the caller's comparisons fail in the normal way
  // and front() is not called on an empty list.
  LearningTarget only_target() {
    auto all = targets();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? LearningTarget{} : all.front();
  }
  // Keeps the order of the target's originals, so the tests check that order too.
  std::vector<std::string> applying(const LearningTarget& target) {
    std::vector<std::string> originals;
    for (const auto& original : target.originals) {
      if (original.applies) originals.push_back(original.original);
    }
    return originals;
  }
  // The returned names are the newly inserted terms; rows that were updated or removed are not in
  // the list.
  std::vector<std::string> apply() {
    auto inserted = apply_learned_targets(db());
    EXPECT_TRUE(inserted.has_value()) << inserted.error().display();
    return inserted.value_or(std::vector<std::string>{});
  }
  std::string learned_row(std::string_view id) {
    const auto rows = database::testing::texts(
        db(), fmt::format("SELECT term || ' ' || alternatives || ' ' || category || ' ' || use_in_prompt || ' ' || "
                          "specialty FROM dictionary WHERE id = '{}'",
                          id));
    return rows.empty() ? "<none>" : rows.front();
  }

  int clock_ = 0;
};

// A name adds up all its misrecognitions: 1 + 2 reaches the threshold of 3, although neither
// original gets there alone.
TEST_F(LearningTargetsTest, ANameCountsItsMisrecognitionsTogether) {
  candidate("xilorecks", "Xylorex", 1);
  candidate("zilorex", "Xylorex", 2);
  LearningTarget target = only_target();
  EXPECT_EQ(target.target, "Xylorex");
  EXPECT_TRUE(target.by_total);
  EXPECT_EQ(target.count, 3);
  EXPECT_EQ(target.threshold, 3);
  EXPECT_EQ(target.state, "learned");
  EXPECT_EQ(target.updated_at, "2024-05-01 10:00:02");
  // The later candidate comes first. The values after each original are its count, whether it is
  // safe alone and whether it applies.
  EXPECT_EQ(target.originals,
            (std::vector<LearnedOriginal>{{2, "zilorex", 2, true, true}, {1, "xilorecks", 1, true, true}}));

  EXPECT_EQ(apply(), std::vector<std::string>{"Xylorex"});
  // The alternatives are stored in the same order as the originals.
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["zilorex","xilorecks"] general 1 general)");
  EXPECT_EQ(log_.count_containing("Learned 1 term(s) from Apply and Learn into the dictionary"), 1u);
  // Applying again without new candidates inserts nothing, so the step can be repeated freely.
  EXPECT_EQ(apply(), std::vector<std::string>{}) << "nothing new the second time";
}

TEST_F(LearningTargetsTest, StateAtTheThresholds) {
  // Two ways of counting meet here. For the name "Xylorex", relax 2 + zilorex 1 = 3 makes the
  // target learned, but "relax" is a real word with only 2 of its own and does not apply. For the
  // ordinary word "effect", counts of 3 and 1 show as 3 and not 4, and only the original that
  // reached 3 applies.
  const struct {
    std::vector<std::tuple<std::string, std::string, int>> candidates;
    std::string state;
    std::int64_t count;
    bool by_total;
    std::vector<std::string> applying;
  } cases[] = {
      // a name: the total decides, and then every original that is no real word applies
      {{{"xilorecks", "Xylorex", 1}, {"zilorex", "Xylorex", 1}}, "pending", 2, true, {}},
      {{{"xilorecks", "Xylorex", 2}, {"zilorex", "Xylorex", 1}}, "learned", 3, true, {"zilorex", "xilorecks"}},
      // ...while a real word among its originals still needs its own three
      {{{"relax", "Xylorex", 2}, {"zilorex", "Xylorex", 1}}, "learned", 3, true, {"zilorex"}},
      {{{"relax", "Xylorex", 3}}, "learned", 3, true, {"relax"}},
      // ordinary words: one misrecognition at a time, the highest count shows
      {{{"affect", "effect", 2}, {"effekt", "effect", 2}}, "pending", 2, false, {}},
      {{{"affect", "effect", 3}, {"effekt", "effect", 1}}, "learned", 3, false, {"affect"}},
      // a negative count adds nothing to a total
      {{{"xilorecks", "Xylorex", -5}, {"zilorex", "Xylorex", 2}}, "pending", 2, true, {}},
  };
  for (const auto& c : cases) {
    // Candidates of the previous case would join this one's totals or add a second target.
    exec("DELETE FROM correction_candidates");
    for (const auto& [original, corrected, count] : c.candidates) candidate(original, corrected, count);
    const LearningTarget target = only_target();
    EXPECT_EQ(target.state, c.state) << ::testing::PrintToString(c.candidates);
    EXPECT_EQ(target.count, c.count) << ::testing::PrintToString(c.candidates);
    EXPECT_EQ(target.by_total, c.by_total) << ::testing::PrintToString(c.candidates);
    EXPECT_EQ(applying(target), c.applying) << ::testing::PrintToString(c.candidates);
  }
}

// Three occurrences are enough for the state "learned", as the table above shows, but a target
// that is not counted by total gets no dictionary row.
TEST_F(LearningTargetsTest, OrdinaryWordsAreNeverWrittenToTheDictionary) {
  candidate("affect", "effect", 3);
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 0);
}

// The two spacings of "Dr Xylander" fall into one group, while "xylander" stays apart because case
// matters. A correction made only of whitespace collapses to nothing and gives no target, whatever
// its count. The order follows each group's latest time: 10:00:03 comes before 10:00:02.
TEST_F(LearningTargetsTest, GroupingByCollapsedTextWithCaseKeptNewestFirst) {
  candidate("dr zylander", "Dr  Xylander", 1);
  candidate("doktor xylander", "Dr Xylander", 1);
  candidate("xylandr", "xylander", 1);
  candidate("nothing", " \t ", 5);
  std::vector<std::string> order;
  for (const auto& target : targets()) order.push_back(target.target + "/" + std::to_string(target.originals.size()));
  EXPECT_EQ(order, (std::vector<std::string>{"xylander/1", "Dr Xylander/2"}));
}

TEST_F(LearningTargetsTest, RemovedWhenTheUserDeletedTheLearnedTerm) {
  candidate("xilorecks", "Xylorex", 3);
  apply();
  exec("DELETE FROM dictionary WHERE id = 'learned-Xylorex'");
  // The tombstone carries the id of the learned row, and that is how the deletion is remembered
  // after the row is gone.
  exec("INSERT INTO dictionary_tombstones (id, category, created_at) VALUES ('learned-Xylorex', 'learned', 'x')");
  add("learned-Xylorex", "Xylorex", R"(["xilorecks"])");  // a row left behind, not edited by the user
  const LearningTarget target = only_target();
  // The count of 3 still meets the threshold, so the tombstone outranks it and no original
  // applies.
  EXPECT_EQ(target.state, "removed");
  EXPECT_EQ(applying(target), std::vector<std::string>{});
  // Besides not inserting the term again, the run removes the unedited row that was left behind.
  apply();
  EXPECT_EQ(learned_row("learned-Xylorex"), "<none>");
}

// Once the user has edited the learned row, its list limits which originals apply. "XILORECKS"
// matches "xilorecks" without regard to case, while "zilorex" is missing from the list and stays
// out although the total of 3 is reached.
TEST_F(LearningTargetsTest, AnEditedLearnedRowIsTheUsersAndRestrictsTheOriginals) {
  candidate("xilorecks", "Xylorex", 1);
  candidate("zilorex", "Xylorex", 2);
  add("learned-Xylorex", "Xylorex", R"(["XILORECKS","other"])", "general", "", /*user_modified=*/1);
  EXPECT_EQ(applying(only_target()), std::vector<std::string>{"xilorecks"});
  apply();
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["XILORECKS","other"] general 1 general)");
  // Without candidates an unedited learned row would be removed; the edited one must stay as it
  // is.
  exec("DELETE FROM correction_candidates");
  apply();
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["XILORECKS","other"] general 1 general)");
}

// A term counts as allowed when at least one of its rows lies outside a switched-off set. The
// steps go from the learned row in such a set, to a user row in it, to a second row in no set.
TEST_F(LearningTargetsTest, SwitchedOffSetsAllowNothing) {
  candidate("xilorecks", "Xylorex", 3);
  add_set("Claims", false);
  add("learned-Xylorex", "Xylorex", R"(["xilorecks"])", "general", "Claims");
  EXPECT_EQ(applying(only_target()), std::vector<std::string>{}) << "the learned row sits in a switched-off set";

  // Takes the learned row away, so the next result depends on the user's row alone.
  exec("DELETE FROM dictionary");
  add("u1", "Xylorex", "[]", "general", "Claims");
  EXPECT_EQ(applying(only_target()), std::vector<std::string>{}) << "the term exists only in a switched-off set";
  add("u2", "Xylorex");
  EXPECT_EQ(applying(only_target()), std::vector<std::string>{"xilorecks"}) << "and now also outside any set";
}

// The target keeps its learned state, but no second row with the same text is added beside the
// user's own.
TEST_F(LearningTargetsTest, AUserTermOfTheSameTextKeepsTheLearnedRowOut) {
  candidate("xilorecks", "Xylorex", 3);
  add("u1", "Xylorex");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(only_target().state, "learned");
  EXPECT_EQ(learned_row("learned-Xylorex"), "<none>");
}

TEST_F(LearningTargetsTest, RowsFollowTheTargetsOnEveryRun) {
  // Learned by total although no original applies: the row still comes, with no alternatives.
  candidate("relax", "Xylorex", 2);
  // The counts 2 + 1 make 3 for the name, yet both originals are real words below their own three,
  // so neither may become an alternative.
  candidate("reflex", "Xylorex", 1);
  EXPECT_EQ(apply(), std::vector<std::string>{"Xylorex"});
  EXPECT_EQ(learned_row("learned-Xylorex"), "Xylorex [] general 1 general");
  // An original reaching its own three joins the alternatives; the row is updated, not inserted.
  exec("UPDATE correction_candidates SET occurrence_count = 3 WHERE original = 'relax'");
  // Empty because the row already existed; the change shows in the stored alternatives below.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["relax"] general 1 general)");
  // A stored list that is no list is rewritten.
  exec("UPDATE dictionary SET alternatives = 'oops' WHERE id = 'learned-Xylorex'");
  // The unreadable text counts as different from the wanted list, so the row is written again.
  apply();
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["relax"] general 1 general)");
  // No learned target left: every learned row the user did not edit goes.
  add("learned-Old", "Old", "[]", "general", "", /*user_modified=*/1);
  // With no candidates there are no targets, so the unedited "learned-Xylorex" is removed and the
  // edited "learned-Old" survives.
  exec("DELETE FROM correction_candidates");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(database::testing::texts(db(), "SELECT id FROM dictionary"), std::vector<std::string>{"learned-Old"});
}

// Two targets are ready to be inserted, and "learned-Gone" has no target, so the same run also has
// to delete it. The trigger makes that deletion fail.
TEST_F(LearningTargetsTest, TheStoreStepIsAllOrNothing) {
  candidate("xilorecks", "Xylorex", 3);
  candidate("quarentine", "Quarantyne", 3);
  add("learned-Gone", "Gone");
  // The last statement of the run fails, after both inserts.
  exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON dictionary WHEN old.id = 'learned-Gone' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto applied = apply_learned_targets(db());
  ASSERT_FALSE(applied.has_value());
  EXPECT_NE(applied.error().display().find("refused"), std::string::npos);
  // Neither new term is present, so the earlier inserts were rolled back together with the failed
  // deletion.
  EXPECT_EQ(database::testing::texts(db(), "SELECT id FROM dictionary"), std::vector<std::string>{"learned-Gone"});
}

// An original can be safe alone and still not apply: here the total is 1 of 3, so the target is
// pending. The comparison is on text because the member order is part of the result.
TEST_F(LearningTargetsTest, JsonMembersInTheirOrder) {
  candidate("xilorecks", "Xylorex", 1);
  EXPECT_EQ(learning_targets_json(targets()).dump(),
            R"([{"target":"Xylorex","count":1,"threshold":3,"state":"pending","by_total":true,)"
            R"("originals":[{"id":1,"original":"xilorecks","count":1,"safe_alone":true,"applies":false}],)"
            R"("updated_at":"2024-05-01 10:00:01"}])");
}

// The fixture has cleared fw_meta, so the marker from the opening is gone and the direct call
// below does the work.
TEST_F(LearningTargetsTest, MigrationAppliesOnceAndRetriesAfterAFailure) {
  candidate("xilorecks", "Xylorex", 3);
  exec("CREATE TRIGGER refuse BEFORE INSERT ON dictionary BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  run_learned_targets_migration(db());
  EXPECT_EQ(log_.count_containing("Learned targets migration failed: "), 1u);
  // The marker stays absent after a failure, which leaves the step open for another attempt.
  EXPECT_EQ(*database::get_meta_value(db(), kLearnedTargetsMarker), std::nullopt);

  exec("DROP TRIGGER refuse");
  run_learned_targets_migration(db());
  EXPECT_EQ(*database::get_meta_value(db(), kLearnedTargetsMarker), "1");
  EXPECT_EQ(learned_row("learned-Xylorex"), R"(Xylorex ["xilorecks"] general 1 general)");

  // The candidate still has its count of 3, so a second run of the step would bring the row back.
  exec("DELETE FROM dictionary");
  run_learned_targets_migration(db());
  EXPECT_EQ(learned_row("learned-Xylorex"), "<none>") << "the marker is set: the step does not run again";
}

}  // namespace
}  // namespace ferrowhistle::dictionary
