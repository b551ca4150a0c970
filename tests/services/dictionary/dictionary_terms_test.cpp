/*
 * Checks the basic operations on dictionary terms: deriving a tombstone category from an id,
 * finding the learned row that belongs to a term, writing terms as JSON, and reading and inserting
 * rows. The first three work on plain values. The last group uses the shared database fixture and
 * compares whole records, so a column lost on the way in or out shows up as a difference.
 */
#include "services/dictionary/dictionary_terms.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "services/database/records_json.h"
#include "services/dictionary/learning_targets.h"
#include "services/dictionary/stable_ids.h"

namespace ferrowhistle::dictionary {
namespace {

// Two id shapes yield a category: a stable id of one of the four editions, and the prefix
// "learned-" in exact case, even with nothing after it. A stable id built for "general" yields
// none, nor does an ordinary user id.
TEST(TombstoneCategory, FollowsTheIdAlone) {
  const struct {
    std::string id;
    std::optional<std::string> category;
  } cases[] = {
      {stable_dictionary_id("laches", "legal"), "legal"},
      {stable_dictionary_id("troponin", "healthcare"), "healthcare"},
      {stable_dictionary_id("escrow", "finance"), "finance"},
      {stable_dictionary_id("deductible", "insurance"), "insurance"},
      {"insurance-0123456789ABCDEF", "insurance"},  // upper-case digits count
      {"legal-0123456789abcde", std::nullopt},      // 15 digits
      {"legal-0123456789abcdeg", std::nullopt},
      {stable_dictionary_id("tort", "general"), std::nullopt},
      {"learned-", "learned"},
      {"learned-Dr Xylander", "learned"},
      {"learned", std::nullopt},
      {"Learned-x", std::nullopt},
      {"3f0c8a52-1111-4222-8333-444455556666", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tombstone_category(c.id), c.category) << c.id;
}

TEST(LearnedCompanion, OnlyALearnedTargetCountedTogetherAndEqualByteForByte) {
  auto target = [](std::string text, std::string state, bool by_total) {
    LearningTarget t;
    t.target = std::move(text);
    t.state = std::move(state);
    t.by_total = by_total;
    return t;
  };
  // The pending entry comes first with the same text as the learned one, so the search must go on
  // past a text match in the wrong state.
  const std::vector<LearningTarget> targets = {
      target("Dr Xylander", "pending", true),
      target("Dr Xylander", "learned", true),
      target("Mbeki report", "learned", false),
      target("acme corp", "learned", true),
  };
  // Runs of spaces, tabs and line breaks collapse to one space and the ends are trimmed before the
  // comparison, giving "Dr Xylander".
  EXPECT_EQ(learned_companion_id("  Dr \t Xylander\n", targets), "learned-Dr Xylander");
  EXPECT_EQ(learned_companion_id("Mbeki report", targets), std::nullopt);  // not counted together
  EXPECT_EQ(learned_companion_id("Acme Corp", targets), std::nullopt);     // letter case differs
  EXPECT_EQ(learned_companion_id("nobody", targets), std::nullopt);
  // The id is built from the same collapsed text, so differently spaced spellings of a term share
  // one learned row.
  EXPECT_EQ(learned_term_id(" Dr  Xylander "), "learned-Dr Xylander");
}

// Members holding default values, such as a false user_modified and an empty vocab_set, are still
// written.
TEST(DictionaryTermJson, AlwaysWritesAllNineMembersAsTheRecordWriterWould) {
  auto term = testing::row("u1", "adjuster", {"a juster"});
  EXPECT_EQ(dictionary_term_json_text(term),
            R"({"id":"u1","term":"adjuster","alternatives":["a juster"],"category":"general","use_in_prompt":true,)"
            R"("specialty":"general","created_at":"2024-01-01T00:00:00+00:00","user_modified":false,"vocab_set":""})");
  EXPECT_EQ(dictionary_terms_json_text({}), "[]");

  // Escapes, non-ASCII text and an empty list come out exactly as the program's JSON writer has them.
  term.term = "Zoë \"Q\" \\ tab\t";
  term.alternatives = {};
  term.vocab_set = "Claims";
  term.use_in_prompt = false;
  term.user_modified = true;
  // The control character must come out as a JSON escape, just like the quote, backslash and tab
  // in the first term.
  auto other = testing::row("u2", "b", {"bee", "b\x01"});
  other.vocab_set = "Other";  // the record writer leaves an empty set out
  const std::vector<database::DictionaryTerm> terms{term, other};
  EXPECT_EQ(dictionary_terms_json_text(terms), database::to_json_text(terms));
}

class DictionaryTermsTest : public testing::DatabaseTest {};

// Alternatives that are not valid JSON read as an empty list, and NULL columns take their
// defaults, so one damaged row does not make the lookup fail.
TEST_F(DictionaryTermsTest, FindsOneRowByIdAndReadsOldNullsAsDefaults) {
  add("u1", "adjuster", "not json");
  exec("UPDATE dictionary SET specialty = NULL, user_modified = NULL");
  const auto found = find_dictionary_term(db(), "u1");
  ASSERT_TRUE(found.has_value());
  // The outer value says that the query worked, the inner one that a row was found; an unknown id
  // is a success holding nothing.
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->alternatives, std::vector<std::string>{});
  EXPECT_EQ((*found)->specialty, "general");
  EXPECT_FALSE((*found)->user_modified);
  // Ids are matched with exact letter case.
  EXPECT_EQ(find_dictionary_term(db(), "U1").value(), std::nullopt);
}

TEST_F(DictionaryTermsTest, InsertWritesEveryRecordColumnAndRefusesATakenId) {
  auto term = new_dictionary_term("adjuster", {"a juster"}, "names", false);
  term.vocab_set = "Claims";
  ASSERT_TRUE(insert_dictionary_term(db(), term).has_value());
  EXPECT_EQ(find_dictionary_term(db(), term.id).value(), term);
  // NULL = '' is not true in SQL, so a count of 1 proves that an empty string was stored and not
  // NULL.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE pack_id = ''"), 1);
  // Inserting does not replace: a second row with the same id is refused and the database's own
  // message is passed on.
  const auto again = insert_dictionary_term(db(), term);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().display(), "Query error: UNIQUE constraint failed: dictionary.id");
}

}  // namespace
}  // namespace ferrowhistle::dictionary
