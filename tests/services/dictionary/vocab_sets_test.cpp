/*
 * Tests named vocabulary sets from the naming rules to the effect that switching or deleting one
 * has on recognition. A successful change is written to the database, after which the pages get a
 * notice through the shell; a switch or deletion also rebuilds the prompt text and hands it to the
 * engine. The dictionary version tells readers that something may have changed. The fixture's
 * shell and stub engine record what they receive, so each test can see how far a change travelled.
 */
#include "services/dictionary/vocab_sets.h"
#include "services/dictionary/vocab_sets_event.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "services/database/records_json.h"
#include "services/dictionary/correction_pairs.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/recognition_context.h"
#include "services/engine/speech_engine.h"
#include "services/whisper/prompt_term_queries.h"
#include "support/platform/memory_shell.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::dictionary {
namespace {

TEST(VocabSetNames, RulesTable) {
  const std::string sixty(60, 'a');
  // Each "é" takes two bytes in UTF-8, so this name has 60 characters in 120 bytes and passes only
  // if characters are counted.
  std::string sixty_letters;
  for (int i = 0; i < 60; ++i) sixty_letters += "é";
  const struct {
    std::string name;
    std::string outcome;  // the stored name, or the refusal
  } cases[] = {
      {"  Cardiology   Claims\t", "Cardiology Claims"},
      {"Tab\tinside", "Tab inside"},
      {"\xc2\xa0Non\xe2\x80\x83"
       "breaking\xe3\x80\x80",
       "Non breaking"},  // Unicode white space
      {" \t\n\r ", "Give the set a name."},
      {"", "Give the set a name."},
      {sixty, sixty},
      {sixty_letters, sixty_letters},  // counted in characters, not bytes
      {sixty + "a", "Set names can be up to 60 characters."},
      {"bad\x01name", "Set names cannot contain control characters."},
      {"bad\xc2\x90name", "Set names cannot contain control characters."},
      {sixty + "\x01", "Set names can be up to 60 characters."},  // length is tested first
  };
  for (const auto& c : cases) {
    const auto validated = validate_vocab_set_name(c.name);
    // One column serves both results: the cleaned name if the input is accepted, the error text if
    // it is refused.
    EXPECT_EQ(validated ? *validated : validated.error(), c.outcome) << c.name;
  }
}

using PromptEngine = ferrowhistle::testing::StubSpeechEngine;

class VocabSetsTest : public testing::DatabaseTest {
 protected:
  // The base set-up has to run first, because state_ comes from there. The stub then takes the
  // engine's place, so a rebuild has somewhere to deliver its text.
  void SetUp() override {
    DatabaseTest::SetUp();
    state_->engine->set(engine_);
  }
  // Only events with the vocabulary set name are counted, each comparison adding 0 or 1.
  std::size_t notices() {
    std::size_t count = 0;
    for (const auto& event : shell_.events()) count += event.name == kVocabSetsChangedEvent.name;
    return count;
  }
  // Runs the real loader and pair builder in sequence, so the result reflects which terms are
  // active. It has one entry per pair, in the builder's order.
  std::vector<std::string> pair_terms() {
    std::vector<std::string> terms;
    for (const auto& pair : build_correction_pairs(*load_active_dictionary_terms(db()))) terms.push_back(pair.term);
    return terms;
  }

  platform::MemoryShell shell_;
  // The test shares ownership with the state, so the stub can still be inspected after the state's
  // engine is set to null.
  std::shared_ptr<PromptEngine> engine_ = std::make_shared<PromptEngine>();
};

TEST_F(VocabSetsTest, CreateListAndMatchIgnoringCase) {
  EXPECT_EQ(list_vocab_sets(state_->db).value(), std::vector<database::VocabSet>{});
  const auto before = version();
  EXPECT_EQ(create_vocab_set(state_->db, shell_, "  Cardiology  Claims "), "Cardiology Claims");
  EXPECT_EQ(version(), before + 1);
  EXPECT_EQ(notices(), 1U);

  // The same name in other ASCII case: the stored one, nothing written, still a notice.
  EXPECT_EQ(create_vocab_set(state_->db, shell_, "cardiology claims"), "Cardiology Claims");
  EXPECT_EQ(version(), before + 1);
  EXPECT_EQ(notices(), 2U);
  EXPECT_EQ(create_vocab_set(state_->db, shell_, " ").error(), "Give the set a name.");

  add("u-1", "stent graft", "[]", "general", "Cardiology Claims");
  // In byte order "Cardiology Claims" would come first, since "C" is 0x43 and "a" is 0x61. The
  // lower-case name is what makes the ordering below tell the two apart.
  create_vocab_set(state_->db, shell_, "archive");
  const auto sets = list_vocab_sets(state_->db).value();
  ASSERT_EQ(sets.size(), 2U);
  EXPECT_EQ(sets[0].name, "archive");  // ordered ignoring case
  EXPECT_EQ(sets[1].term_count, 1U);
  // Comparing the whole string fixes the key names and their order as well as the values.
  EXPECT_EQ(nlohmann::ordered_json(sets[1]).dump(), R"({"name":"Cardiology Claims","active":true,"term_count":1})");
}

TEST_F(VocabSetsTest, OnlyActiveSetsReachThePromptAndThePairs) {
  add_set("claims", true);
  add("u-1", "Kestrel Mutual", "[\"kestral mutual\"]", "general", "claims");
  add("u-2", "Harrow Re", "[\"harow re\"]");
  // A term whose set does not exist is treated like one in a set that is switched off: it is
  // missing from the pairs below. "Harrow Re", which names no set, is always included.
  add("u-3", "Orphan Term", "[\"orfan term\"]", "general", "no such set");

  EXPECT_EQ(pair_terms(), (std::vector<std::string>{"Kestrel Mutual", "Harrow Re"}));
  ASSERT_TRUE(switch_vocab_set(state_->db, state_->engine, shell_, "claims", false).has_value());
  EXPECT_EQ(pair_terms(), std::vector<std::string>{"Harrow Re"});
  // The prompt is dereferenced in the next lines, so the test must stop here if the switch handed
  // nothing over.
  ASSERT_TRUE(engine_->prompt.has_value());
  EXPECT_EQ(engine_->prompt->find("Kestrel Mutual"), std::string::npos) << *engine_->prompt;
  EXPECT_NE(engine_->prompt->find("Harrow Re"), std::string::npos) << *engine_->prompt;
  EXPECT_EQ(list_vocab_sets(state_->db).value()[0].term_count, 1U);  // switched off, still counted

  ASSERT_TRUE(switch_vocab_set(state_->db, state_->engine, shell_, "claims", true).has_value());
  EXPECT_NE(engine_->prompt->find("Kestrel Mutual"), std::string::npos);
  EXPECT_TRUE(log_.contains(spdlog::level::info, "Vocabulary set switched on"));
  EXPECT_EQ(notices(), 2U);
}

TEST_F(VocabSetsTest, SwitchMatchesExactlyAndAlwaysAdvancesTheVersion) {
  add_set("Claims", true);
  const auto before = version();
  // Creation finds a set in any ASCII case, but switching needs the stored spelling, so "claims"
  // does not reach "Claims".
  EXPECT_EQ(switch_vocab_set(state_->db, state_->engine, shell_, "claims", false).error(),
            "There is no vocabulary set called claims.");
  // The version moves even though the switch was refused, while no notice is sent and no prompt
  // handed over.
  EXPECT_EQ(version(), before + 1);
  EXPECT_EQ(notices(), 0U);
  EXPECT_EQ(engine_->handed_over, 0);
  ASSERT_TRUE(
      switch_vocab_set(state_->db, state_->engine, shell_, "Claims", false).has_value());  // a set without terms
  EXPECT_EQ(version(), before + 2);
}

TEST_F(VocabSetsTest, DeleteTakesTheSetsTermsWithoutTombstones) {
  add_set("claims", true);
  add("u-1", "one", "[]", "general", "claims");
  add("u-2", "two", "[]", "general", "claims");
  add("u-3", "three");
  const auto before = version();
  // The answer is the number of terms removed with the set, here u-1 and u-2; u-3 belongs to no
  // set and stays.
  EXPECT_EQ(delete_vocab_set(state_->db, state_->engine, shell_, "claims"), 2);
  EXPECT_EQ(version(), before + 3);  // two row triggers and the bump
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 0);
  // A tombstone is what keeps seeding from restoring a deleted term; deleting a set removes its
  // rows without leaving any.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary_tombstones"), 0);
  EXPECT_EQ(notices(), 1U);
  EXPECT_EQ(engine_->handed_over, 1);

  // An unknown name is not an error: nothing is removed and the answer is 0, yet the version still
  // goes up by one, from before + 3 to before + 4.
  EXPECT_EQ(delete_vocab_set(state_->db, state_->engine, shell_, "never existed"), 0);
  EXPECT_EQ(version(), before + 4);
}

// The change is stored; only the engine could not be told. The caller gets success and the pages
// their notice, and the failure is logged.
TEST_F(VocabSetsTest, AFailedRebuildAfterAStoredChangeIsLoggedNotAnswered) {
  add_set("claims", true);
  add("u-1", "one", "[]", "general", "claims");
  // The prompt-term query fails from here on.
  exec("DROP INDEX idx_dict_specialty; ALTER TABLE dictionary DROP COLUMN specialty");

  // The dropped column is needed by the prompt query but not by the switch or the deletion, so
  // both changes are stored and answered as successes.
  ASSERT_TRUE(switch_vocab_set(state_->db, state_->engine, shell_, "claims", false).has_value());
  EXPECT_EQ(number("SELECT active FROM vocab_sets WHERE name = 'claims'"), 0);
  EXPECT_EQ(delete_vocab_set(state_->db, state_->engine, shell_, "claims"), 1);
  EXPECT_EQ(notices(), 2U);
  // Both rebuilds failed before there was a text to deliver, so the engine was never called.
  EXPECT_EQ(engine_->handed_over, 0);
  EXPECT_EQ(log_.count_containing("Vocabulary set switch: recognition context refresh failed: Failed to get user "
                                  "terms: Query error: "),
            1U);
  EXPECT_EQ(log_.count_containing("Vocabulary set deletion: recognition context refresh failed: "), 1U);
}

TEST_F(VocabSetsTest, StorageFailuresAreWrapped) {
  exec("DROP TABLE vocab_sets");
  // Each operation puts its own prefix before the storage error, which shows in the message which
  // action failed.
  EXPECT_TRUE(list_vocab_sets(state_->db).error().starts_with("Failed to read vocabulary sets: Query error: "));
  EXPECT_TRUE(create_vocab_set(state_->db, shell_, "x").error().starts_with("Failed to create the set: Query error: "));
  EXPECT_TRUE(switch_vocab_set(state_->db, state_->engine, shell_, "x", true)
                  .error()
                  .starts_with("Failed to switch the set: "));
  EXPECT_TRUE(
      delete_vocab_set(state_->db, state_->engine, shell_, "x").error().starts_with("Failed to delete the set: "));
  // A notice follows only a stored change, so none of the three failed writes sends one.
  EXPECT_EQ(notices(), 0U);

  // A missing connection is reported differently from a failed query: the message comes back as it
  // is, without the operation's prefix.
  state_->db->set(nullptr);
  EXPECT_EQ(list_vocab_sets(state_->db).error(), "Database not initialized");
  EXPECT_EQ(create_vocab_set(state_->db, shell_, "x").error(), "Database not initialized");
  EXPECT_EQ(create_vocab_set(state_->db, shell_, "").error(), "Give the set a name.");  // checked before storage
  EXPECT_EQ(rebuild_recognition_context(state_->db, state_->engine).error(), "Database not initialized");
}

TEST_F(VocabSetsTest, RebuildHandsTheTextToALoadedEngineOnly) {
  add("u-1", "Harrow Re");
  const auto text = rebuild_recognition_context(state_->db, state_->engine);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(engine_->prompt, *text);
  ASSERT_TRUE(engine_->small_model_prompt);  // the built-in names: no edition term is in the dictionary
  EXPECT_TRUE(engine_->small_model_prompt->starts_with("Ferrowhistle, ")) << *engine_->small_model_prompt;

  state_->engine->set(nullptr);
  // Without an engine the text is still built and returned, equal to the earlier one; only the
  // hand-over is skipped, so the count stays at 1.
  EXPECT_EQ(rebuild_recognition_context(state_->db, state_->engine), text);
  EXPECT_EQ(engine_->handed_over, 1);
}

TEST_F(VocabSetsTest, DictionaryStateFollowsRowsAndBumps) {
  const auto empty = read_dictionary_state(db()).value();
  add("u-1", "one");
  const auto one = read_dictionary_state(db()).value();
  EXPECT_EQ(one.row_count, 1);
  // Adding a row changes the state as a whole, so comparing two states is enough to notice that
  // the dictionary has changed.
  EXPECT_NE(one, empty);
  ASSERT_TRUE(bump_dictionary_version(db()).has_value());
  // A bump adds exactly one to the version, which lets a change that touches no dictionary row,
  // such as switching a set, be noticed too.
  EXPECT_EQ(read_dictionary_state(db()).value().version, one.version + 1);
}

}  // namespace
}  // namespace ferrowhistle::dictionary
