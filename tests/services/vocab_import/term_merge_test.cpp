/*
 * Runs candidate terms through merge_terms_into_dictionary on a test database and checks both the
 * counts it returns and the rows it leaves. A candidate adds a row, gives a matching row new
 * alternatives, changes nothing or is invalid, and later candidates see what earlier ones in the
 * same call did. The same list also goes through insert_import_rows, to show that both treat sets
 * and refused terms alike. Last, a failing insert must undo the whole call.
 */
#include "services/vocab_import/term_merge.h"
#include "services/vocab_import/import_insert.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/stable_ids.h"
#include "support/database_fixture.h"

namespace ferrowhistle::vocab_import {
namespace {

database::DictionaryTerm merge_candidate(std::string term, std::vector<std::string> alternatives = {},
                                         std::string category = "general", std::string vocab_set = "") {
  auto made = dictionary::new_dictionary_term(std::move(term), std::move(alternatives), std::move(category), true);
  made.vocab_set = std::move(vocab_set);
  return made;
}

class TermMergeTest : public dictionary::testing::DatabaseTest {
 protected:
  // A failed merge fails the test and yields zero counts, so the caller's own comparisons still
  // run.
  TermMergeCounts merge(const std::vector<database::DictionaryTerm>& candidates) {
    auto counts = merge_terms_into_dictionary(db(), candidates);
    EXPECT_TRUE(counts.has_value()) << counts.error().display();
    return counts.value_or(TermMergeCounts{});
  }
  // Gives one line per row in the order the rows were stored, ending in user_modified as 0 or 1.
  std::vector<std::string> rows() {
    return database::testing::texts(
        db(),
        "SELECT term || '|' || alternatives || '|' || category || '|' || vocab_set || '|' || user_modified "
        "FROM dictionary ORDER BY rowid");
  }
};

TEST_F(TermMergeTest, MatchingRowsGainOnlyNewAlternatives) {
  add("h1", "myocardial infarction", R"(["MI"])", "healthcare");
  add("h2", "Adjuster", R"(["a juster"])", "general", "Claims");
  add_set("Claims", true);
  // Order matters: the third candidate gives Adjuster "ad juster", so of the fourth's alternatives
  // only "adjustor" is new. merged counts candidates and not rows, hence 2 for one changed row.
  const TermMergeCounts counts = merge({
      merge_candidate(" Myocardial infarction ", {" MI ", "mi"}, "medical"),  // nothing new: unchanged
      merge_candidate("myocardial infarction", {}, "healthcare"),             // no alternatives: unchanged
      merge_candidate("adjuster", {"ad juster", "  "}, "general", "CLAIMS"),  // set matched without case
      merge_candidate("ADJUSTER", {"AD JUSTER", "adjustor"}, "general", "claims"),
      merge_candidate("adjuster", {"ad juster"}),  // another set (none): a new row
  });
  EXPECT_EQ(counts, (TermMergeCounts{.added = 1, .merged = 2, .unchanged = 2, .invalid = 0}));
  // Only the row that gained alternatives is marked as modified. It keeps its stored spelling
  // "Adjuster" and the set name "Claims", whatever letters the candidates used.
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        R"(myocardial infarction|["MI"]|healthcare||0)",
                        R"(Adjuster|["a juster","ad juster","adjustor"]|general|Claims|1)",
                        R"(adjuster|["ad juster"]|general||0)",
                    }));
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 1);
  EXPECT_EQ(term_merge_counts_json(counts).dump(), R"({"added":1,"merged":2,"unchanged":2,"invalid":0})");
}

TEST_F(TermMergeTest, NewTermsAreTrimmedAndSetsCreatedSwitchedOn) {
  auto preloaded = merge_candidate("laches", {}, "legal", "Court");
  // With the stable id of its term and category, this candidate is expected to be stored in no
  // set, and its set "Court" not to be made.
  preloaded.id = dictionary::stable_dictionary_id("laches", "legal");
  auto specialist = merge_candidate("troponin", {" trope onin ", ""}, "healthcare", "  Cardio   Ward ");
  specialist.specialty = "cardiology";
  // The blank term, the set name of 61 characters and the one with a control character are the 3
  // invalid ones. " Troponin" finds the row that specialist added just before it, so it is merged
  // and not added.
  const TermMergeCounts counts = merge({
      merge_candidate("   "),
      merge_candidate("hail", {}, "general", std::string(61, 'x')),
      merge_candidate("hail", {}, "general", "bad\x01name"),
      preloaded,
      specialist,
      merge_candidate(" Troponin", {"troponin tea"}, "healthcare", "cardio ward"),
  });
  EXPECT_EQ(counts, (TermMergeCounts{.added = 2, .merged = 1, .unchanged = 0, .invalid = 3}));
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        R"(laches|[]|legal||0)",
                        R"(troponin|["trope onin","troponin tea"]|healthcare|Cardio Ward|1)",
                    }));
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE id = '" + preloaded.id + "'"), 0);  // a fresh id
  EXPECT_EQ(database::testing::texts(db(), "SELECT specialty FROM dictionary WHERE term = 'troponin'"),
            std::vector<std::string>{"cardiology"});
  // The set name loses its end spaces and each inner run becomes one space, so "cardio ward" finds
  // the set made earlier in the call.
  EXPECT_EQ(database::testing::texts(db(), "SELECT name || '|' || active FROM vocab_sets"),
            std::vector<std::string>{"Cardio Ward|1"});
}

// Both bulk paths (new rows only, and merging) find sets and make them by one rule, and refuse the
// same terms.
TEST_F(TermMergeTest, BothBulkPathsFindAndMakeSetsByOneRule) {
  const std::vector<database::DictionaryTerm> candidates = {
      merge_candidate("triage", {}, "general", "ÄRZTE"),     // ASCII letters folded: the stored Ärzte
      merge_candidate("anamnesis", {}, "general", "ärzte"),  // another set by the sets' own rule
      merge_candidate(std::string(201, 'x')),
      merge_candidate("start\x01of heading"),
      merge_candidate("many", std::vector<std::string>(101, "alt")),
  };
  // Each path starts from the same single set, so the expectations after the branch hold for both.
  for (const bool merging : {true, false}) {
    SCOPED_TRACE(merging ? "merge" : "insert");
    exec("DELETE FROM dictionary; DELETE FROM vocab_sets;");
    add_set("Ärzte", true);
    const auto before = version();
    std::uint64_t invalid = 0;
    if (merging) {
      invalid = merge(candidates).invalid;
    } else {
      auto outcome = insert_import_rows(db(), candidates);
      ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
      // Only the set that was made is reported; "Ärzte" was found.
      EXPECT_EQ(outcome->sets_created, std::vector<std::string>{"ärzte"});
      invalid = outcome->invalid;
    }
    EXPECT_EQ(invalid, 3u);
    EXPECT_EQ(database::testing::texts(db(), "SELECT term || '|' || vocab_set FROM dictionary ORDER BY term"),
              (std::vector<std::string>{"anamnesis|ärzte", "triage|Ärzte"}));
    EXPECT_EQ(database::testing::texts(db(), "SELECT name || '|' || active FROM vocab_sets ORDER BY name"),
              (std::vector<std::string>{"Ärzte|1", "ärzte|1"}));
    EXPECT_GT(version(), before + 2);  // two rows and the new set
  }
}

TEST_F(TermMergeTest, AFailureRollsTheWholeMergeBack) {
  // Makes the second candidate fail in the database itself. "hail" with its new set "Storm" comes
  // first, so there is something to undo.
  exec(
      "CREATE TRIGGER boom BEFORE INSERT ON dictionary WHEN new.term = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  const auto failed = merge_terms_into_dictionary(
      db(), std::vector{merge_candidate("hail", {}, "general", "Storm"), merge_candidate("boom")});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "Query error: boom refused");
  // Counts cannot be negative, so a sum of 0 means that neither a row nor a set was left.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary") + number("SELECT COUNT(*) FROM vocab_sets"), 0);
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
