// The voice command commands as the pages call them, through the dispatcher, on a real database.
#include <gtest/gtest.h>

#include "commands/families.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// These tests cover the life of a stored voice command: saving, listing, importing, deleting and
// the conditions for running it. The shared command harness carries each call, and the helpers
// wrap the arguments and parse the answers. The database starts closed, so a test that stores
// anything calls open_database first, while others use the closed state to check the refusal.
// Phrases are compared in a simplified form, without regard to case or punctuation, and several
// tests depend on that.
class VoiceCommandsTest : public ::testing::Test {
 protected:
  // The expander commands are registered as well because a text shortcut's spoken name can clash
  // with a voice phrase.
  VoiceCommandsTest()
      : pages_([](CommandRegistry& registry) {
          register_voice_command_commands(registry);
          register_expander_commands(registry);
        }) {}

  void open_database() { pages_.state().db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")); }
  json ok_json(std::string name, json args = json::object()) {
    return json::parse(pages_.ok(std::move(name), std::move(args)));
  }
  std::string failed(std::string name, json args = json::object()) {
    return pages_.failed(std::move(name), std::move(args));
  }
  // Needs open_database first, since it reaches through the lock to the connection itself. The
  // same holds for phrases.
  std::int64_t count(const std::string& sql) { return database::testing::scalar(**pages_.state().db->lock(), sql); }
  // Oldest first, with the id deciding between commands created at the same time.
  std::vector<std::string> phrases() {
    return database::testing::texts(**pages_.state().db->lock(),
                                    "SELECT phrase FROM voice_commands ORDER BY created_at, id");
  }

  // The default is one text step, enough for a valid command. json::array keeps a list with a
  // single step from being read as anything but an array.
  static json command(std::string phrase, json steps = json::array({{{"type", "text"}, {"text", "hi"}}})) {
    return {{"phrase", phrase}, {"steps", steps}};
  }
  json save(json command) { return ok_json("save_voice_command", {{"command", command}}); }
  std::string save_error(json command) { return failed("save_voice_command", {{"command", command}}); }
  json import(json commands) { return ok_json("import_voice_commands", {{"commands", commands}}); }

  // Declared before the harness and so destroyed after it: the folder outlives the state that
  // holds the open database.
  database::testing::TempFolder temp_;
  testing::CommandHarness pages_;
};

TEST_F(VoiceCommandsTest, EveryStoreCommandNeedsTheDatabase) {
  // The save carries a valid command and the import an empty list, so the missing database is the
  // reason for each refusal.
  const std::pair<const char*, json> calls[] = {
      {"list_voice_commands", json::object()},
      {"save_voice_command", {{"command", command("Open mail")}}},
      {"delete_voice_command", {{"id", "x"}}},
      {"import_voice_commands", {{"commands", json::array()}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failed(name, args), "Database not initialized") << name;
}

TEST_F(VoiceCommandsTest, KeysAreTheEditorsList) {
  const json keys = ok_json("voice_command_keys");
  ASSERT_EQ(keys.size(), 13u);
  EXPECT_EQ(keys[0].dump(), R"({"id":"return","label":"Return"})");
  // The raw string needs its own delimiter because the label contains a closing bracket followed
  // by a quote, which would end a plain one.
  EXPECT_EQ(keys[10].dump(), R"x({"id":"primary+b","label":"Ctrl+B (bold)"})x");
}

TEST_F(VoiceCommandsTest, SaveCreatesThenChangesKeepingIdAndCreationTime) {
  open_database();
  const json created = save(command("  Open   the Door "));
  // Outer spaces are dropped and inner runs become one space, but the capitals stay as typed.
  EXPECT_EQ(created["phrase"], "Open the Door");
  EXPECT_EQ(created["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(created["created_at"], created["updated_at"]);
  // Compares the raw text, not parsed JSON, so the order of the fields counts. A position of 0
  // means the answer begins with this command.
  EXPECT_EQ(pages_.ok("list_voice_commands")
                .find("[{\"id\":\"" + created["id"].get<std::string>() +
                      "\",\"phrase\":\"Open the Door\",\"steps\":[{\"type\":\"text\""),
            0u);

  // Its own phrase in another case is not a duplicate of itself.
  json changed = created;
  changed["phrase"] = "open the door!";
  const json saved = save(changed);
  EXPECT_EQ(saved["id"], created["id"]);
  EXPECT_EQ(saved["created_at"], created["created_at"]);
  EXPECT_EQ(phrases(), std::vector<std::string>{"open the door!"});

  // An id nobody has makes a new command under a new id.
  json stranger = command("Close the door");
  stranger["id"] = "not-a-stored-id";
  const json other = save(stranger);
  EXPECT_NE(other["id"], "not-a-stored-id");
  // The comma and capital are ignored in the comparison, so this clashes with the stored "open the
  // door!". The message quotes the simplified phrase.
  EXPECT_EQ(save_error(command("Open, the door")), "Another voice command already uses \"open the door\".");
  // A wait alone does nothing the user would notice, so it doesn't count as a usable step.
  EXPECT_EQ(save_error(command("Go", json::array({{{"type", "wait"}, {"ms", 50}}}))),
            "Add a step that inserts text or presses a key.");
  // The changed command and the stranger make two rows. The refused saves added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voice_commands"), 2);
}

TEST_F(VoiceCommandsTest, SwitchingOnlyIsAllowedAfterAShortcutTookThePhrase) {
  open_database();
  // Saved before the shortcut exists, because the phrase is still free at this point.
  json stored = save(command("Sign off"));
  ok_json("add_expander_snippet", {{"trigger", "/so"},
                                   {"expansion", "Regards"},
                                   {"category", "general"},
                                   {"caseSensitive", true},
                                   {"spokenName", "sign off"}});
  stored["enabled"] = false;
  // Only the enabled flag differs from the stored command, so the clash with the shortcut does not
  // block the save.
  EXPECT_EQ(save(stored)["enabled"], false);
  // Changing the steps brings the phrase check back, even though the command is switched off. The
  // trigger exists, so the clash is what refuses the save.
  stored["steps"] = json::array({{{"type", "shortcut"}, {"trigger", "/so"}}});
  EXPECT_EQ(save_error(stored), "\"sign off\" is the spoken name of a text shortcut.");
}

TEST_F(VoiceCommandsTest, DeleteAnswersWhetherARowWent) {
  open_database();
  const std::string id = save(command("Open mail"))["id"];
  EXPECT_EQ(ok_json("delete_voice_command", {{"id", id}}), true);
  // Deleting a missing row is not an error: a repeated delete and an empty id both answer false.
  EXPECT_EQ(ok_json("delete_voice_command", {{"id", id}}), false);
  EXPECT_EQ(ok_json("delete_voice_command", {{"id", ""}}), false);
}

TEST_F(VoiceCommandsTest, ImportCountsAddedAndSkipped) {
  open_database();
  json too_long = json::array();
  // 21 steps are too many for one command, so Tabs is skipped without stopping the rest of the
  // import.
  for (int i = 0; i < 21; ++i) too_long.push_back({{"type", "key"}, {"key", "tab"}});
  const json summary = import(json::array({command("Open mail"), command("open mail!"), command("Tabs", too_long),
                                           command("Bold", json::array({{{"type", "key"}, {"key", "primary+b"}}}))}));
  // Of the four, "open mail!" repeats the first phrase of the same list and Tabs is too long,
  // which leaves Open mail and Bold.
  EXPECT_EQ(summary.dump(), R"({"added":2,"skipped":2})");
  EXPECT_EQ(phrases(), (std::vector<std::string>{"Open mail", "Bold"}));

  // A list exported from the same database adds nothing.
  const json exported = ok_json("list_voice_commands");
  EXPECT_EQ(import(exported).dump(), R"({"added":0,"skipped":2})");
  EXPECT_EQ(import(json::array()).dump(), R"({"added":0,"skipped":0})");
}

TEST_F(VoiceCommandsTest, ImportKeepsATrueCreationTimeAndReplacesAnyOther) {
  open_database();
  json dated = command("Dated");
  dated["created_at"] = "2020-05-01T10:00:00+00:00";
  // An import gives out its own ids, so this one must not survive.
  dated["id"] = "given-id";
  json garbage = command("Garbage");
  garbage["created_at"] = "yesterday";
  import(json::array({dated, garbage}));
  const json listed = ok_json("list_voice_commands");
  ASSERT_EQ(listed.size(), 2u);
  // The readable date is kept and also puts this command first in the list, ahead of the one
  // created now.
  EXPECT_EQ(listed[0]["created_at"], "2020-05-01T10:00:00+00:00");
  EXPECT_NE(listed[0]["id"], "given-id");
  // "yesterday" is not a time, so the creation time becomes the moment of the import, the same as
  // the update time.
  EXPECT_EQ(listed[1]["created_at"], listed[1]["updated_at"]);
}

TEST_F(VoiceCommandsTest, AnUnreadableElementRefusesTheWholeImport) {
  open_database();
  // The second element has no steps, which fails while the arguments are read, so the valid first
  // element is not stored either. This differs from a readable but unsuitable command, which is
  // only skipped.
  EXPECT_EQ(failed("import_voice_commands", {{"commands", json::array({command("Open mail"), {{"phrase", "x"}}})}}),
            "invalid args `commands` for command `import_voice_commands`: missing field `steps`");
  // Step types are matched with their case: Text is not text.
  EXPECT_EQ(failed("save_voice_command", {{"command", command("x", json::array({{{"type", "Text"}, {"text", "a"}}}))}}),
            "invalid args `command` for command `save_voice_command`: unknown variant `Text`, expected one of `text`, "
            "`key`, `wait`, `shortcut`");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voice_commands"), 0);
}

TEST_F(VoiceCommandsTest, AFailingImportStoresNothing) {
  open_database();
  // A write that fails after the first command was written leaves the table as it was.
  database::testing::exec(
      **pages_.state().db->lock(),
      "CREATE TRIGGER refuse_second BEFORE INSERT ON voice_commands "
      "WHEN (SELECT COUNT(*) FROM voice_commands) >= 1 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The first insert sees an empty table and passes; the second sees one row and is aborted by the
  // trigger. The count of 0 below shows that the first row was rolled back with it.
  EXPECT_EQ(failed("import_voice_commands", {{"commands", json::array({command("One"), command("Two")})}}),
            "Could not import voice commands: Query error: disk full");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voice_commands"), 0);
}

TEST_F(VoiceCommandsTest, RunningNeedsAnEnabledStoredCommand) {
  EXPECT_EQ(failed("run_voice_command", {{"id", "x"}, {"autoPaste", true}}), "Database not initialized");
  open_database();
  // A command that can't run is a normal answer with ran set to false and a message for the user,
  // not a failed call.
  EXPECT_EQ(pages_.ok("run_voice_command", {{"id", "missing"}, {"autoPaste", true}}),
            R"({"ran":false,"message":"That voice command was deleted or switched off."})");
  const std::string id = save(command("Sign off"))["id"];
  // The id is valid this time, so Auto-paste being off is the reason given.
  EXPECT_EQ(pages_.ok("run_voice_command", {{"id", id}, {"autoPaste", false}}),
            R"({"ran":false,"message":"Voice commands run only with Auto-paste on."})");
}

}  // namespace
}  // namespace ferrowhistle::commands
