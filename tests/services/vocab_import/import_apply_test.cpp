// Choosing the candidates of an apply, and storing them as new rows on a real dictionary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_fixture.h"
#include "services/database/list_queries.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/vocab_import/import_apply.h"
#include "services/vocab_import/import_insert.h"
#include "support/database_fixture.h"

namespace ferrowhistle::vocab_import {
namespace {

// Leaves category, set and prompt use unset, so that the values of the import choice apply to the
// row.
ImportRow import_row(std::string term, std::vector<std::string> alternatives = {}) {
  ImportRow row;
  row.term = std::move(term);
  row.alternatives = std::move(alternatives);
  return row;
}

// The set name is assigned after the term is built, so it reaches insert_import_rows exactly as
// the test wrote it, blanks and capitals included.
database::DictionaryTerm candidate(std::string term, std::string vocab_set = "",
                                   std::vector<std::string> alternatives = {}) {
  auto made = dictionary::new_dictionary_term(std::move(term), std::move(alternatives), "general", true);
  made.vocab_set = std::move(vocab_set);
  return made;
}

// Fills in the rows alone, because the plan tests pair each row with a hand-written status instead
// of classifying it.
ParsedWordList word_list(std::vector<ImportRow> rows) {
  ParsedWordList parsed;
  parsed.rows = std::move(rows);
  return parsed;
}

TEST(PlanImportCandidatesTest, RepeatedRowsFoldTheirAlternativesIntoTheFirst) {
  const ParsedWordList parsed =
      word_list({import_row("Adjuster", {"a juster"}), import_row("adjuster", {"ADJUSTER", "A Juster", "ad juster"})});
  // Statuses pair with rows by position, and a duplicate carries the index of the row it repeats,
  // here 0.
  const std::vector<ClassifiedRow> classified = {{ImportRowStatus::New, std::nullopt}, {ImportRowStatus::Duplicate, 0}};
  const ApplyPlan plan = plan_import_candidates(parsed, classified, {.category = "general"}, "");
  ASSERT_EQ(plan.candidates.size(), 1u);
  // "ADJUSTER" is the term itself in capitals and "A Juster" is already held in lower case, so
  // only "ad juster" is added to the first row's list.
  EXPECT_EQ(plan.candidates[0].alternatives, (std::vector<std::string>{"a juster", "ad juster"}));
  EXPECT_EQ(plan.counts.duplicates, 1u);
}

TEST(PlanImportCandidatesTest, CountsFollowTheStatusAndTheTicks) {
  const ParsedWordList parsed = word_list(
      {import_row("new one"), import_row("there"), import_row("gone"), import_row("twice"), import_row("twice")});
  // By index, row 0 is new, 1 existing, 2 deleted, 3 new, and 4 repeats row 3.
  const std::vector<ClassifiedRow> classified = {{ImportRowStatus::New, std::nullopt},
                                                 {ImportRowStatus::Existing, std::nullopt},
                                                 {ImportRowStatus::Deleted, std::nullopt},
                                                 {ImportRowStatus::New, std::nullopt},
                                                 {ImportRowStatus::Duplicate, 3}};
  struct Case {
    ImportChoice choice;
    std::vector<std::string> terms;
    std::uint64_t unticked, deleted_skipped, restored;
  };
  // Ticks are checked before deletion: with an empty "only" list, rows 0, 2 and 3 all count as
  // unticked and deleted_skipped stays 0. An empty list selects nothing, while a missing one
  // selects everything. The excluded index 99 matches no row and is ignored. In the last case rows
  // 0 and 2 are unticked, which gives 2.
  const Case cases[] = {
      {{.category = "general"}, {"new one", "twice"}, 0, 1, 0},
      {{.category = "general", .restore_deleted = true}, {"new one", "gone", "twice"}, 0, 0, 1},
      {{.category = "general", .excluded = {0, 99}}, {"twice"}, 1, 1, 0},
      {{.category = "general", .excluded = {0}, .only = std::vector<std::uint64_t>{}}, {}, 3, 0, 0},
      {{.category = "general", .only = std::vector<std::uint64_t>{3, 4}}, {"twice"}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    const ApplyPlan plan = plan_import_candidates(parsed, classified, c.choice, "Claims");
    std::vector<std::string> terms;
    for (const auto& made : plan.candidates) {
      terms.push_back(made.term);
      // The choices name no set, so the value comes from the last argument of
      // plan_import_candidates.
      EXPECT_EQ(made.vocab_set, "Claims");
    }
    EXPECT_EQ(terms, c.terms);
    // Existing and duplicate rows are counted the same way in all the cases, whether or not they
    // are ticked.
    EXPECT_EQ(plan.counts.already, 1u);
    EXPECT_EQ(plan.counts.duplicates, 1u);
    EXPECT_EQ(plan.counts.unticked, c.unticked);
    EXPECT_EQ(plan.counts.deleted_skipped, c.deleted_skipped);
    EXPECT_EQ(plan.counts.restored, c.restored);
  }
}

TEST(PlanImportCandidatesTest, RowValuesWinOverTheChoice) {
  ImportRow own = import_row("Subrogation");
  own.category = "insurance";
  own.vocab_set = "Claims";
  // An explicit false has to stay distinct from unset, or the choice's true would replace it.
  own.use_in_prompt = false;
  const ApplyPlan plan =
      plan_import_candidates(word_list({own, import_row("plain")}),
                             {{ImportRowStatus::New, std::nullopt}, {ImportRowStatus::New, std::nullopt}},
                             {.category = "legal", .set = "Other", .use_in_prompt = true}, "Other");
  ASSERT_EQ(plan.candidates.size(), 2u);
  EXPECT_EQ(plan.candidates[0].category, "insurance");
  EXPECT_EQ(plan.candidates[0].vocab_set, "Claims");
  EXPECT_FALSE(plan.candidates[0].use_in_prompt);
  EXPECT_EQ(plan.candidates[1].category, "legal");
  EXPECT_EQ(plan.candidates[1].vocab_set, "Other");
  EXPECT_TRUE(plan.candidates[1].use_in_prompt);
}

class InsertImportRowsTest : public dictionary::testing::DatabaseTest {
 protected:
  // A failed insert is recorded but does not stop the test, which goes on with an empty outcome.
  // The error is read only when the check fails, since the message is not evaluated otherwise.
  InsertOutcome insert(std::vector<database::DictionaryTerm> candidates) {
    auto outcome = insert_import_rows(db(), candidates);
    EXPECT_TRUE(outcome.has_value()) << outcome.error().display();
    return outcome.value_or(InsertOutcome{});
  }
  // Returns each stored term as one "term|set|alternatives" text. Sorting by rowid keeps the order
  // of insertion, so tests can compare against a plain list.
  std::vector<std::string> rows() {
    return database::testing::texts(
        db(), "SELECT term || '|' || vocab_set || '|' || alternatives FROM dictionary ORDER BY rowid");
  }
};

TEST_F(InsertImportRowsTest, TermsAlreadyInTheSetAreSkippedAndStoredSetNamesKept) {
  add("c1", "Troponin", "[]", "healthcare", "Cardio");
  add_set("Cardio", true);
  // The first candidate matches the stored term. The second is added with its inner blanks
  // collapsed, under the stored spelling "Cardio". The third then matches the second, so a batch
  // is also checked against itself. A blank term and a set name of 61 characters are invalid,
  // giving 1 added, 2 already there and 2 invalid.
  const InsertOutcome outcome = insert({
      candidate("troponin", "CARDIO"),
      candidate("Stent   graft", "cardio", {" SG ", ""}),
      candidate("stent graft ", "Cardio"),
      candidate("   "),
      candidate("x", std::string(61, 's')),
  });
  EXPECT_EQ(outcome, (InsertOutcome{.sets_created = {}, .added = 1, .already = 2, .invalid = 2}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Troponin|Cardio|[]", R"(Stent graft|Cardio|["SG"])"}));
  // Neither the other spellings nor the invalid name created a set.
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 1);
}

// Set names match as the sets table matches them, ASCII letters only: a term stored in "Équipe"
// is not yet in "équipe", a set of its own.
TEST_F(InsertImportRowsTest, SetsThatDifferBeyondAsciiCaseHoldTheirOwnTerms) {
  add("e1", "Subrogation", "[]", "general", "\xC3\x89quipe");
  add_set("\xC3\x89quipe", true);
  add_set("\xC3\xA9quipe", true);
  // The bytes C3 89 are the capital É and C3 A9 the small é. The first candidate therefore belongs
  // to the second set and is added, while "ÉQUIPE" differs from "Équipe" in ASCII letters only and
  // finds the term already there.
  const InsertOutcome outcome =
      insert({candidate("subrogation", "\xC3\xA9quipe"), candidate("SUBROGATION", "\xC3\x89QUIPE")});
  EXPECT_EQ(outcome, (InsertOutcome{.sets_created = {}, .added = 1, .already = 1, .invalid = 0}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Subrogation|\xC3\x89quipe|[]", "subrogation|\xC3\xA9quipe|[]"}));
}

TEST_F(InsertImportRowsTest, NewSetsAreCreatedSwitchedOnAndTheVersionAdvancesWithTheRows) {
  const std::int64_t before = version();
  // The first candidate creates the set under its tidied name, and the second finds that new set
  // despite the lower case, so one name is reported for two rows.
  const InsertOutcome outcome = insert({candidate("Deductible", " Claims  Team "), candidate("Copay", "claims team")});
  EXPECT_EQ(outcome.sets_created, (std::vector<std::string>{"Claims Team"}));
  EXPECT_EQ(outcome.added, 2u);
  EXPECT_EQ(number("SELECT active FROM vocab_sets WHERE name = 'Claims Team'"), 1);
  EXPECT_GT(version(), before);
  // Autocommit is back on only once the transaction has ended, so this shows that the insert left
  // none open.
  EXPECT_TRUE(db().autocommit());
}

TEST_F(InsertImportRowsTest, AFailureStoresNothing) {
  // The trigger refuses the second candidate, after the first has brought in a row and a new set.
  // In SQLite, ABORT undoes just the failing statement, so the empty tables below depend on the
  // whole batch being rolled back.
  exec(
      "CREATE TRIGGER boom BEFORE INSERT ON dictionary WHEN new.term = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  auto outcome = insert_import_rows(db(), std::vector{candidate("fine", "New Set"), candidate("boom")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 0);
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
