// Learning from edits, the learning view and taking learned corrections back, as the pages call
// them, through the dispatcher, on a real file.
#include <gtest/gtest.h>

#include <regex>

#include "dictionary_commands_fixture.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::commands {
namespace {

// Runs the learning commands against a database and checks their JSON answers, the rows they leave
// and what the speech engine is handed. A correction starts as a counted row in
// correction_candidates; enough repeats make it active, and a target that is a name also gets a
// dictionary row with the id "learned-" plus the target. Deleting that row leaves a tombstone, and
// forgetting the target clears the traces. The stub in engine_ is shared with the application
// state, so its handed_over counter and prompt show when the dictionary reached the engine.
class LearningCommandsTest : public DictionaryCommandsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the next lines already use its database and state_.
    DictionaryCommandsTest::SetUp();
    // Several tests query the whole table without a filter, so it has to start empty.
    exec("DELETE FROM correction_candidates");
    state_->engine->set(engine_);
  }

  json learn(std::string original, std::string edited) {
    return ok("learn_from_edit", {{"original", std::move(original)}, {"edited", std::move(edited)}});
  }
  // What learning may change, row by row; the version counter and id sequences aside.
  std::string learned_state() {
    // Flattens three tables into one string, so that two snapshots compare with a single
    // EXPECT_EQ. A candidate reads like "brwon>brown#1#0@" followed by its creation time;
    // updated_at is left out.
    std::string out;
    // Ordering by id keeps snapshots comparable. COALESCE is needed because in SQL joining a NULL
    // with || makes the whole row NULL.
    for (const char* sql :
         {"SELECT original || '>' || corrected || '#' || occurrence_count || '#' || auto_added || '@' || created_at "
          "FROM correction_candidates ORDER BY id",
          "SELECT id || '|' || term || '|' || alternatives || '|' || category || '|' || use_in_prompt || '|' || "
          "COALESCE(user_modified, 0) || '|' || created_at FROM dictionary ORDER BY id",
          "SELECT id || '|' || category || '|' || created_at FROM dictionary_tombstones ORDER BY id"}) {
      for (const auto& row : column(sql)) out += row + "\n";
      // The separator closes each table, so a row count that shifts from one table to the next
      // still shows as a difference.
      out += "--\n";
    }
    return out;
  }

  std::shared_ptr<ferrowhistle::testing::StubSpeechEngine> engine_ =
      std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
};

TEST_F(LearningCommandsTest, EveryCommandNeedsTheDatabase) {
  // Empties the shared database slot, so each command below is dispatched without a connection.
  state_->db->lock()->reset();
  const std::pair<const char*, json> calls[] = {
      {"learn_from_edit", {{"original", "brwon"}, {"edited", "brown"}}},
      {"learn_from_edit", {{"original", ""}, {"edited", ""}}},  // also with nothing to learn
      {"record_correction", {{"original", "brwon"}, {"corrected", "brown"}}},
      {"get_learning_progress", json::object()},
      {"get_learned_corrections", json::object()},
      {"delete_learned_correction", {{"id", 1}}},
      {"forget_learning_target", {{"target", "brown"}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failed(name, args), "Database not initialized") << name;
}

TEST_F(LearningCommandsTest, ANameIsLearnedWhenItsMisrecognitionsReachThree) {
  EXPECT_EQ(
      ok_text("learn_from_edit", {{"original", "prescribed xilorex daily"}, {"edited", "prescribed Xylorex daily"}}),
      R"({"recorded":1,"active":0,"targets":[{"target":"Xylorex","state":"pending","count":1,"threshold":3}]})");
  EXPECT_EQ(engine_->handed_over, 0) << "the dictionary did not change";

  // Neither spelling reaches three alone: zilorex stands at 1 and xilorex at 1 + 1 = 2. The
  // threshold applies to their sum for the target, and reaching it activates both at once.
  const json second = learn("zilorex and xilorex", "Xylorex and Xylorex");
  EXPECT_EQ(second["recorded"], 2);
  EXPECT_EQ(second["targets"], json::parse(R"([{"target":"Xylorex","state":"learned","count":3,"threshold":3}])"));
  EXPECT_EQ(second["active"], 2) << "both misrecognitions apply now";
  auto alternatives = json::parse(text("SELECT alternatives FROM dictionary WHERE id = 'learned-Xylorex'"))
                          .get<std::vector<std::string>>();
  // Sorted so that the test doesn't depend on the order in which the alternatives are stored.
  std::ranges::sort(alternatives);
  EXPECT_EQ(alternatives, (std::vector<std::string>{"xilorex", "zilorex"}));
  // The edit recorded two pairs, yet the dictionary is handed over once per command, not once per
  // pair.
  EXPECT_EQ(engine_->handed_over, 1);
  ASSERT_TRUE(engine_->prompt.has_value());
  EXPECT_NE(engine_->prompt->find("Xylorex"), std::string::npos) << *engine_->prompt;

  const json progress = ok("get_learning_progress");
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["state"], "learned");
  // by_total marks a target learned through the sum of its misrecognitions rather than one pair
  // repeated.
  EXPECT_EQ(progress[0]["by_total"], true);
}

TEST_F(LearningCommandsTest, OrdinaryWordsNeedTheSameCorrectionThreeTimesInARow) {
  const char* original = "the claim will effekt the premium";
  const char* edited = "the claim will affect the premium";
  std::vector<std::string> states;
  // The same pair is sent three times. Counts 1 and 2 answer pending with nothing active; the
  // third makes the pair active.
  for (int i = 0; i < 3; ++i) {
    const json learned = learn(original, edited);
    states.push_back(learned["targets"][0]["state"].get<std::string>() + "/" +
                     std::to_string(learned["active"].get<int>()));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"pending/0", "pending/0", "learned/1"}));
  EXPECT_EQ(engine_->handed_over, 0) << "a target of ordinary words never reaches the dictionary";
  // The log line carries lengths, not the words: effekt and affect have six letters each.
  EXPECT_EQ(log_.count_containing("Learned correction now active (6 -> 6 chars)"), 1u);

  // Another correction of the same misrecognition starts over.
  EXPECT_EQ(learn(original, "the claim will effect the premium")["targets"][0]["state"], "pending");
}

TEST_F(LearningCommandsTest, EditsWithNothingToLearnTouchNothing) {
  // The edits are a change of case and punctuation only, a three-letter typo, two empty texts and
  // a pure insertion. Each is answered with zeros and an empty target list, not an error.
  for (const auto& [original, edited] : std::vector<std::pair<std::string, std::string>>{
           {"Hello, world.", "hello world!"}, {"teh cat", "the cat"}, {"", ""}, {"the fox", "the brown fox"}}) {
    EXPECT_EQ(ok_text("learn_from_edit", {{"original", original}, {"edited", edited}}),
              R"({"recorded":0,"active":0,"targets":[]})")
        << original;
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM correction_candidates"), 0);
}

TEST_F(LearningCommandsTest, RecordCorrectionCountsConsecutiveIdenticalCorrections) {
  auto record = [&](std::string original, std::string corrected) {
    EXPECT_EQ(ok_text("record_correction", {{"original", std::move(original)}, {"corrected", std::move(corrected)}}),
              "null");
  };
  // The blanks around the original are trimmed before it is stored. Four rounds take the count
  // past the threshold, which shows that the activation is logged at three and not again at four.
  for (int i = 0; i < 4; ++i) record(" colour ", "color");
  EXPECT_EQ(text("SELECT original || '>' || corrected || '#' || occurrence_count FROM correction_candidates"),
            "colour>color#4");
  EXPECT_EQ(log_.count_containing("Learned correction now active (6 -> 5 chars)"), 1u) << "once, at three";

  // The original is matched without regard to case, so this hits the colour row, which keeps its
  // first spelling. The new corrected text replaces the old one and the count falls from 4 to 1.
  record("Colour", "colours");
  EXPECT_EQ(text("SELECT original || '>' || corrected || '#' || occurrence_count FROM correction_candidates"),
            "colour>colours#1");
  record("COLOUR", "Colours");  // the corrected text compares exactly
  // Had case been ignored here too, the count would be 2 and not 1.
  EXPECT_EQ(text("SELECT corrected || '#' || occurrence_count FROM correction_candidates"), "Colours#1");

  // Texts that are blank after trimming, and a correction equal to its original, answer null like
  // the others but store nothing. The one row left is the colour row.
  record("   ", "color");
  record("colour", "\t");
  record("same", "same");
  EXPECT_EQ(number("SELECT COUNT(*) FROM correction_candidates"), 1);
}

TEST_F(LearningCommandsTest, FailuresNameTheirStep) {
  // The trigger refuses only the brwon row, so the edit's first pair, clame to claim, is stored
  // before the second one fails.
  exec(
      "CREATE TRIGGER refuse_candidate BEFORE INSERT ON correction_candidates WHEN new.original = 'brwon' "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  const std::string failure =
      failed("learn_from_edit", {{"original", "a clame and brwon"}, {"edited", "a claim and brown"}});
  EXPECT_EQ(failure, "Failed to record correction: Query error: disk full");
  EXPECT_EQ(column("SELECT original FROM correction_candidates"), std::vector<std::string>{"clame"})
      << "pairs recorded before the failure stay";
  EXPECT_EQ(failed("record_correction", {{"original", "brwon"}, {"corrected", "brown"}}),
            "Failed to record correction: Query error: disk full");
}

// The learned row is committed, then the read of the targets fails: the engine must still get the
// new dictionary, and the failure is reported.
TEST_F(LearningCommandsTest, TheRecognitionContextFollowsTheDictionaryEvenWhenTheLastReadFails) {
  // Two rounds bring the count to 2. The trigger is created only after them, so that the third
  // round, which inserts the dictionary row, is the one that fires it.
  learn("xilorex", "Xylorex");
  learn("xilorex", "Xylorex");
  // The poisoned candidate goes in together with the dictionary row. Its corrected value is a
  // blob, not text, so the insert itself succeeds and only the later read of the targets fails.
  exec(
      "CREATE TRIGGER poison AFTER INSERT ON dictionary "
      "BEGIN INSERT INTO correction_candidates (original, corrected) VALUES ('poison', X'FF'); END;");
  const std::string failure = failed("learn_from_edit", {{"original", "xilorex"}, {"edited", "Xylorex"}});
  EXPECT_TRUE(failure.starts_with("Failed to read learning: Query error: ")) << failure;
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE id = 'learned-Xylorex'"), 1);
  EXPECT_EQ(engine_->handed_over, 1);
  ASSERT_TRUE(engine_->prompt.has_value());
  EXPECT_NE(engine_->prompt->find("Xylorex"), std::string::npos);
}

TEST_F(LearningCommandsTest, LearnedCorrectionsListAndUndo) {
  EXPECT_EQ(ok("get_learned_corrections"), json::array());
  ok_text("record_correction", {{"original", "brwon"}, {"corrected", "brown"}});
  const json listed = ok("get_learned_corrections");
  ASSERT_EQ(listed.size(), 1u);
  // A plain nlohmann::json sorts its keys, so the order of the fields can be checked only by
  // parsing the raw answer as ordered_json.
  const auto in_order = nlohmann::ordered_json::parse(ok_text("get_learned_corrections"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : in_order[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "original", "corrected", "occurrence_count", "auto_added",
                                            "created_at", "updated_at"}));
  EXPECT_TRUE(
      std::regex_match(listed[0]["created_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  const std::string before = learned_state();
  // An unknown id is answered with false, not an error, and changes no row.
  EXPECT_EQ(ok("delete_learned_correction", {{"id", 999}}), false);
  EXPECT_EQ(learned_state(), before);
  EXPECT_EQ(ok("delete_learned_correction", {{"id", listed[0]["id"]}}), true);
  EXPECT_EQ(ok("get_learned_corrections"), json::array());
  EXPECT_EQ(engine_->handed_over, 0) << "undoing one candidate rebuilds nothing";
}

TEST_F(LearningCommandsTest, UndoingAnAutoAddedCorrectionRemovesExactlyItsOwnRow) {
  exec(
      "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added) "
      "VALUES ('sub rogation', 'subrogation', 3, 1)");
  // Three rows for the same term, each differing in one respect. Only "own" has exactly the
  // candidate's misrecognition and stays out of the prompt, so only it goes; "prompt" is used in
  // the prompt and "others" lists a further alternative.
  add("own", "subrogation", R"(["sub rogation"])", "general", "", 0, /*use_in_prompt=*/0);
  add("prompt", "subrogation", R"(["sub rogation"])", "general", "", 0, /*use_in_prompt=*/1);
  add("others", "subrogation", R"(["sub rogation","subro"])", "general", "", 0, /*use_in_prompt=*/0);
  const std::int64_t id = number("SELECT id FROM correction_candidates");
  EXPECT_EQ(ok("delete_learned_correction", {{"id", id}}), true);
  EXPECT_EQ(column("SELECT id FROM dictionary ORDER BY id"), (std::vector<std::string>{"others", "prompt"}));
}

TEST_F(LearningCommandsTest, ForgettingRestoresExactlyThePriorState) {
  add("u1", "claimant", R"(["clamant"])");
  ok_text("record_correction", {{"original", "brwon"}, {"corrected", "brown"}});
  // The snapshot holds a user's term and an unrelated candidate, so forgetting must bring back
  // these rows and not merely empty the tables.
  const std::string before = learned_state();

  // Three different misrecognitions of one two-word target, each counted once, add up to 3 and
  // create the dictionary row.
  learn("see doctor zylander", "see Dr Xylander");
  learn("see doktor zylander", "see Dr Xylander");
  learn("see doctr xylandr", "see Dr Xylander");
  ASSERT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE id = 'learned-Dr Xylander'"), 1);
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", "learned-Dr Xylander"}}), true);
  ASSERT_EQ(number("SELECT COUNT(*) FROM dictionary_tombstones"), 1);
  EXPECT_EQ(ok("get_learning_progress")[0]["state"], "removed");
  // Learning and deleting may already have handed the dictionary over, so the check below counts
  // from here.
  const int handed_over = engine_->handed_over;

  // The target is matched after trimming its ends and reducing inner runs of blanks to one. The
  // answer, 3, is the number of candidates removed; the tombstone goes as well, as the snapshot
  // shows.
  EXPECT_EQ(ok("forget_learning_target", {{"target", " Dr  Xylander "}}), 3);
  EXPECT_EQ(learned_state(), before);
  EXPECT_EQ(engine_->handed_over, handed_over + 1);

  // Learned afresh from count 1.
  EXPECT_EQ(learn("see doctor zylander", "see Dr Xylander")["targets"][0]["count"], 1);
}

TEST_F(LearningCommandsTest, ForgettingKeepsALearnedRowTheUserEdited) {
  exec("INSERT INTO correction_candidates (original, corrected, occurrence_count) VALUES ('xilorex', 'Xylorex', 3)");
  // user_modified is what keeps this row, although its id is that of a learned one. Its candidate
  // and tombstone are still deleted, and the answer counts the candidate alone.
  add("learned-Xylorex", "Xylorex", R"(["xilorex","mine"])", "general", "", /*user_modified=*/1);
  exec("INSERT INTO dictionary_tombstones (id, category, created_at) VALUES ('learned-Xylorex', 'learned', 'x')");
  EXPECT_EQ(ok("forget_learning_target", {{"target", "Xylorex"}}), 1);
  EXPECT_EQ(column("SELECT id FROM dictionary"), std::vector<std::string>{"learned-Xylorex"});
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary_tombstones"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM correction_candidates"), 0);
}

TEST_F(LearningCommandsTest, ForgettingABlankTargetDeletesNothingButStillRebuilds) {
  ok_text("record_correction", {{"original", "brwon"}, {"corrected", "brown"}});
  const std::string before = learned_state();
  // The target is empty once trimmed, so it matches no candidate, but the engine is still handed
  // the dictionary.
  EXPECT_EQ(ok("forget_learning_target", {{"target", " \t "}}), 0);
  EXPECT_EQ(learned_state(), before);
  EXPECT_EQ(engine_->handed_over, 1);
}

TEST_F(LearningCommandsTest, ForgettingIsAllOrNothing) {
  // Together with the rows below, this gives forgetting something to delete of every kind: two
  // candidates, the row an auto-added correction made, the learned row and a tombstone.
  exec(
      "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added) "
      "VALUES ('xilorex', 'Xylorex', 3, 1), ('zilorex', 'Xylorex', 1, 0)");
  add("own", "Xylorex", R"(["xilorex"])", "general", "", 0, /*use_in_prompt=*/0);
  add("learned-Xylorex", "Xylorex", R"(["xilorex"])");
  exec("INSERT INTO dictionary_tombstones (id, category, created_at) VALUES ('learned-Xylorex', 'learned', 'x')");
  // Refusing the tombstone's deletion makes one step of the command fail, so whatever was deleted
  // before it has to be rolled back.
  exec(
      "CREATE TRIGGER keep_tombstones BEFORE DELETE ON dictionary_tombstones "
      "BEGIN SELECT RAISE(ABORT, 'locked'); END;");
  const std::string before = learned_state();
  EXPECT_EQ(failed("forget_learning_target", {{"target", "Xylorex"}}), "Failed to forget: Query error: locked");
  EXPECT_EQ(learned_state(), before) << "no candidate, row or tombstone went";
  // A failed forget changes no dictionary row, so the engine isn't handed anything.
  EXPECT_EQ(engine_->handed_over, 0);
}

}  // namespace
}  // namespace ferrowhistle::commands
