// Prompt terms read from a real dictionary in a temporary database file.
#include "services/whisper/prompt_term_queries.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "services/app_state/app_state.h"
#include "services/storage/open_database.h"
#include "services/whisper/prompt_terms.h"
#include "support/temp_folder.h"

namespace ferrowhistle::whisper {
namespace {

// Writes dictionary rows with plain SQL into a new database and checks which of them reach the
// prompt. Two reads are covered: load_prompt_terms, which gives the user's terms, and
// compute_engine_prompt_terms, which builds one text for the engine and another for small models.
// A row's id prefix, its user_modified and use_in_prompt flags and the state of its vocabulary set
// decide where it goes. Each test starts from emptied tables and adds its own rows.
class PromptTermQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    const auto opened = storage::LibraryOpener(state_->db).ensure(temp_.path() / "app");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    db_ = state_->db->lock()->get();
    ASSERT_NE(db_, nullptr);
    // The tests compare whole lists, so any rows present after opening would break them.
    ASSERT_TRUE(db_->execute("DELETE FROM dictionary; DELETE FROM vocab_sets;").has_value());
  }

  // The defaults describe an unchanged prompt term outside any set. Values go into the SQL text as
  // they are, so a term with a single quote would break the statement.
  void add(std::string_view id, std::string_view text, int use_in_prompt = 1, int user_modified = 0,
           std::string_view vocab_set = "", std::string_view alternatives = "[]") {
    auto status =
        db_->execute(fmt::format("INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, created_at, "
                                 "user_modified, vocab_set) "
                                 "VALUES ('{}', '{}', '{}', 'general', {}, '2024-01-01T00:00:00+00:00', {}, '{}')",
                                 id, text, alternatives, use_in_prompt, user_modified, vocab_set));
    ASSERT_TRUE(status.has_value()) << status.error().display();
  }

  void add_set(std::string_view name, bool active) {
    ASSERT_TRUE(db_->execute(fmt::format("INSERT INTO vocab_sets (name, active, created_at) VALUES ('{}', {}, 'now')",
                                         name, active ? 1 : 0))
                    .has_value());
  }

  // Members are destroyed in reverse order, so state_ goes before the folder its database file
  // lies in. db_ only borrows from state_.
  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  database::Database* db_ = nullptr;
};

TEST_F(PromptTermQueriesTest, UserTermsAreChangedOrOwnTermsOfActiveSets) {
  add_set("claims", true);
  add_set("archive", false);
  add("u-1", "zeta");
  add("u-2", "alpha", 0);
  add("insurance-7", "Subrogation");
  add("insurance-8", "Deductible", 1, 1);
  add("u-3", "in claims", 1, 0, "claims");
  add("u-4", "in archive", 1, 0, "archive");

  const auto terms = load_prompt_terms(*db_);
  ASSERT_TRUE(terms.has_value()) << terms.error().display();
  std::vector<std::string> texts;
  for (const auto& t : *terms) texts.push_back(t.term);
  // alpha is listed although its use_in_prompt is 0: this read does not filter on that flag. The
  // order is by bytes, which puts the capital D before the small letters.
  EXPECT_EQ(texts, (std::vector<std::string>{"Deductible", "alpha", "in claims", "zeta"}));
}

TEST_F(PromptTermQueriesTest, EngineTextHoldsUserPromptTermsAndSmallModelTextTheEditionTerms) {
  add_set("archive", false);
  add("u-1", "zeta");
  add("u-2", "alpha", 0);                              // not for the prompt
  add("u-3", "Überweisung", 1, 0, "", R"(["uber"])");  // alternatives and a multi-byte term
  add("insurance-7", "Subrogation");
  add("insurance-9", "Premium", 0);              // edition term kept out of the prompt
  add("insurance-8", "Deductible", 1, 1);        // changed by the user: a user term
  add("insurance-5", "Rider", 1, 0, "archive");  // in an inactive set

  const auto terms = compute_engine_prompt_terms(*db_);
  ASSERT_TRUE(terms.has_value()) << terms.error();
  const std::string builtin(kBuiltinPromptTerms);
  // The order here is neither that of insertion nor that of the bytes, which would put Überweisung
  // last.
  EXPECT_EQ(terms->text, builtin + ", Überweisung, Deductible, zeta");
  // Only Subrogation is left: Premium is not for the prompt, Deductible counts as the user's, and
  // Rider's set is inactive. The user's terms are not part of this text.
  EXPECT_EQ(terms->small_model_text, builtin + ", Subrogation");
}

TEST_F(PromptTermQueriesTest, AnUnreadableDictionaryFailsWithTheUserTermsError) {
  ASSERT_TRUE(db_->execute("ALTER TABLE dictionary RENAME TO dictionary_gone").has_value());
  // Both reads need the table; the error names the user terms because that read comes first.
  const auto failed = compute_engine_prompt_terms(*db_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to get user terms: Query error: ")) << failed.error();
}

TEST_F(PromptTermQueriesTest, AnUnreadableRowFailsThePromptQuery) {
  add("u-1", "zeta", 0);
  // A prompt-only edition row whose term is a blob: the user-term read skips it, the prompt query does not.
  ASSERT_TRUE(db_->execute("INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, created_at) "
                           "VALUES ('insurance-1', X'41', '[]', 'general', 1, 'now')")
                  .has_value());
  // The user-term read succeeds, so the failure carries the second read's prefix. One unreadable
  // row fails the whole computation instead of being left out of the text.
  const auto failed = compute_engine_prompt_terms(*db_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to get prompt terms: Query error: ")) << failed.error();
}

}  // namespace
}  // namespace ferrowhistle::whisper
