// The text shortcut commands as the pages call them, through the dispatcher, on a real database.
#include <gtest/gtest.h>

#include "commands/families.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

class ExpanderCommandsTest : public ::testing::Test {
 protected:
  ExpanderCommandsTest() : pages_(register_expander_commands) {}

  void open_database() { pages_.state().db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")); }

  std::string ok(std::string name, json args = json::object()) { return pages_.ok(std::move(name), std::move(args)); }
  std::string failed(std::string name, json args = json::object()) {
    return pages_.failed(std::move(name), std::move(args));
  }
  json ok_json(std::string name, json args = json::object()) {
    return json::parse(ok(std::move(name), std::move(args)));
  }

  void exec(const std::string& sql) { database::testing::exec(**pages_.state().db->lock(), sql); }
  std::vector<std::string> rows(const std::string& sql) {
    return database::testing::texts(**pages_.state().db->lock(), sql);
  }
  std::int64_t count(const std::string& sql) { return database::testing::scalar(**pages_.state().db->lock(), sql); }
  std::string dump() { return database::testing::dump_file(**pages_.state().db->lock()); }

  // trigger|expansion|category|case|enabled|spoken_name of every shortcut, by trigger.
  std::vector<std::string> shortcuts() {
    return rows(
        "SELECT trigger || '|' || expansion || '|' || category || '|' || case_sensitive || '|' || enabled || '|' || "
        "spoken_name FROM expander_snippets ORDER BY trigger");
  }

  json add(std::string trigger, std::string expansion, json spoken_name = nullptr) {
    json args = {{"trigger", trigger}, {"expansion", expansion}, {"category", "general"}, {"caseSensitive", true}};
    if (!spoken_name.is_null()) args["spokenName"] = spoken_name;
    return ok_json("add_expander_snippet", args);
  }

  // The editor's full update of the row id.
  static json update_of(const std::string& id) {
    return {{"id", id},        {"trigger", "/a"},       {"expansion", "A2"},
            {"category", "g"}, {"caseSensitive", true}, {"enabled", true}};
  }

  static json snippet(std::string trigger, std::string expansion, std::string spoken_name = "",
                      std::string category = "general") {
    json item = {{"trigger", trigger}, {"expansion", expansion}, {"category", category}};
    if (!spoken_name.empty()) item["spoken_name"] = spoken_name;
    return item;
  }

  database::testing::TempFolder temp_;
  testing::CommandHarness pages_;
};

TEST_F(ExpanderCommandsTest, EveryCommandNeedsTheDatabase) {
  const std::pair<const char*, json> calls[] = {
      {"get_expander_snippets", json::object()},
      {"add_expander_snippet",
       {{"trigger", "/a"}, {"expansion", "A"}, {"category", "general"}, {"caseSensitive", true}}},
      {"update_expander_snippet", update_of("x")},
      {"delete_expander_snippet", {{"id", "x"}}},
      {"batch_add_expander_snippets", {{"snippets", json::array()}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failed(name, args), "Database not initialized") << name;
}

TEST_F(ExpanderCommandsTest, AddAnswersTheStoredShortcutAndListingKeepsTriggerOrder) {
  open_database();
  EXPECT_EQ(ok("get_expander_snippets"), "[]");
  const json sig = add("sig", "Best regards,\n{name}", "  Insert: Sign   Off ");
  EXPECT_EQ(sig.size(), 8u);
  // The member order is the answer text's own.
  const std::string listed = ok("get_expander_snippets");
  EXPECT_EQ(listed.find("{\"id\":\"" + sig["id"].get<std::string>() + "\",\"trigger\":\"sig\",\"expansion\":"), 1u)
      << listed;
  EXPECT_NE(listed.find("\"case_sensitive\":true,\"enabled\":true,\"created_at\":\""), std::string::npos);
  EXPECT_EQ(sig["spoken_name"], "Sign Off");
  EXPECT_EQ(sig["enabled"], true);
  EXPECT_EQ(sig["id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(sig["created_at"].get<std::string>().ends_with("+00:00"));

  add("Sig", "Capital", "Insert");  // triggers are compared byte for byte; "Insert" cleans to nothing
  add("", "");                      // stored as sent
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"||general|1|1|", "Sig|Capital|general|1|1|",
                                                   "sig|Best regards,\n{name}|general|1|1|Sign Off"}));
  const json all = ok_json("get_expander_snippets");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], sig);
  EXPECT_EQ(pages_.shell().operations().size(), 0u);  // nothing reloads or notifies
}

TEST_F(ExpanderCommandsTest, AddRefusesATakenTriggerOrSpokenName) {
  open_database();
  add("/ty", "Thank you.", "thank you note");
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/ty"}, {"expansion", "Other"}, {"category", "email"}, {"caseSensitive", false}}),
            "Failed to add snippet: Query error: UNIQUE constraint failed: expander_snippets.trigger");
  EXPECT_EQ(failed("add_expander_snippet", {{"trigger", "/ty2"},
                                            {"expansion", "Other"},
                                            {"category", "email"},
                                            {"caseSensitive", false},
                                            {"spokenName", "Insert THANK-YOU note!"}}),
            "The spoken name \"THANK-YOU note!\" is already used by /ty. Pick a different name.");
  EXPECT_EQ(shortcuts(), std::vector<std::string>{"/ty|Thank you.|general|1|1|thank you note"});
  EXPECT_EQ(failed("add_expander_snippet", {{"trigger", "/x"}, {"expansion", "X"}, {"category", "general"}}),
            "command add_expander_snippet missing required key caseSensitive");
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/x"}, {"expansion", "X"}, {"category", "general"}, {"caseSensitive", "yes"}}),
            "invalid args `caseSensitive` for command `add_expander_snippet`: type must be boolean, but is string");
}

TEST_F(ExpanderCommandsTest, UpdateChangesTheRowAndKeepsOrChecksItsSpokenName) {
  open_database();
  const json soap = add("/soap", "S:", "soap note");
  add("/vitals", "Vitals", "vitals");
  const std::string id = soap["id"];
  json update = {{"id", id},
                 {"trigger", "/soap"},
                 {"expansion", "S: O:"},
                 {"category", "medical"},
                 {"caseSensitive", false},
                 {"enabled", false}};

  EXPECT_EQ(ok("update_expander_snippet", update), "null");  // no spoken name: kept, unchecked
  update["spokenName"] = "Soap Note";                        // its own name in another form
  EXPECT_EQ(ok("update_expander_snippet", update), "null");
  EXPECT_EQ(shortcuts(),
            (std::vector<std::string>{"/soap|S: O:|medical|0|0|Soap Note", "/vitals|Vitals|general|1|1|vitals"}));
  EXPECT_EQ(rows("SELECT created_at FROM expander_snippets WHERE id = '" + id + "'"),
            std::vector<std::string>{soap["created_at"].get<std::string>()});

  update["spokenName"] = "VITALS";
  EXPECT_EQ(failed("update_expander_snippet", update),
            "The spoken name \"VITALS\" is already used by /vitals. Pick a different name.");
  update["spokenName"] = nullptr;
  update["trigger"] = "/vitals";
  EXPECT_EQ(failed("update_expander_snippet", update),
            "Failed to update snippet: Query error: UNIQUE constraint failed: expander_snippets.trigger");
  update["trigger"] = "/soap";
  update["spokenName"] = "";
  EXPECT_EQ(ok("update_expander_snippet", update), "null");
  EXPECT_EQ(shortcuts()[0], "/soap|S: O:|medical|0|0|");

  update["id"] = "no-such-id";
  EXPECT_EQ(failed("update_expander_snippet", update), "Snippet not found: no-such-id");
}

TEST_F(ExpanderCommandsTest, DeleteTellsWhetherARowWent) {
  open_database();
  const std::string id = add("/a", "A")["id"];
  exec("UPDATE expander_snippets SET pack_id = 'pack-1'");  // a pack's shortcut goes like any other
  EXPECT_EQ(ok("delete_expander_snippet", {{"id", id}}), "true");
  EXPECT_EQ(ok("delete_expander_snippet", {{"id", id}}), "false");
  EXPECT_TRUE(shortcuts().empty());
}

TEST_F(ExpanderCommandsTest, BatchCountsOnlyWrittenRowsAndGivesNamesOnlyToThem) {
  open_database();
  EXPECT_EQ(ok("batch_add_expander_snippets", {{"snippets", json::array()}}), "0");
  add("/a", "stored A", "alpha");
  add("/b", "stored B");

  const json batch = json::array({
      snippet("/b", "ignored B", "bravo"),  // trigger exists: not written, not counted, claims nothing
      snippet("/c", "C", "Bravo!"),         // so its name is free for this one
      snippet("/d", "D", "bravo"),          // taken by /c
      snippet("/e", "E", "Insert: Alpha"),  // held by a stored shortcut
      {{"trigger", "/f"}, {"expansion", "F"}, {"category", "email"}, {"case_sensitive", false}, {"extra", 1}},
      snippet("/c", "C again", "charlie"),  // repeated in the list: ignored
  });
  EXPECT_EQ(ok("batch_add_expander_snippets", {{"snippets", batch}}), "4");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/a|stored A|general|1|1|alpha", "/b|stored B|general|1|1|",
                                                   "/c|C|general|1|1|Bravo!", "/d|D|general|1|1|", "/e|E|general|1|1|",
                                                   "/f|F|email|0|1|"}));
}

TEST_F(ExpanderCommandsTest, ABatchRowThatFailsIsLoggedWithoutItsTriggerAndSkipped) {
  open_database();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON expander_snippets WHEN NEW.trigger = '/secret' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  database::testing::LogCapture log;
  EXPECT_EQ(
      ok("batch_add_expander_snippets", {{"snippets", json::array({snippet("/secret", "S"), snippet("/ok", "OK")})}}),
      "1");
  EXPECT_EQ(shortcuts(), std::vector<std::string>{"/ok|OK|general|1|1|"});
  EXPECT_TRUE(log.contains(spdlog::level::warn, "Failed to insert snippet (7 chars): refused")) << log.text();
  EXPECT_EQ(log.text().find("/secret"), std::string::npos);
}

TEST_F(ExpanderCommandsTest, UnreadableListsFailBeforeTheDatabaseIsTouched) {
  open_database();
  const std::string before = dump();
  const std::tuple<const char*, json, const char*> cases[] = {
      {"batch_add_expander_snippets", json::array({{{"trigger", "/a"}, {"expansion", "A"}}}),
       "invalid args `snippets` for command `batch_add_expander_snippets`: missing field `category`"},
      {"batch_add_expander_snippets",
       json::array({{{"trigger", "/a"}, {"expansion", "A"}, {"category", "g"}, {"spoken_name", nullptr}}}),
       "invalid args `snippets` for command `batch_add_expander_snippets`: invalid type: null, expected a string"},
      {"batch_add_expander_snippets", json::object(),
       "invalid args `snippets` for command `batch_add_expander_snippets`: invalid type: map, expected a sequence"},
  };
  for (const auto& [name, list, message] : cases) EXPECT_EQ(failed(name, {{"snippets", list}}), message);
  EXPECT_EQ(dump(), before);
}

TEST_F(ExpanderCommandsTest, DatabaseFailuresNameTheAction) {
  open_database();
  const std::string id = add("/a", "A")["id"];
  // A view answers reads but refuses every write.
  exec(
      "ALTER TABLE expander_snippets RENAME TO stored_snippets; "
      "CREATE VIEW expander_snippets AS SELECT * FROM stored_snippets;");
  const std::string refused = "Query error: cannot modify expander_snippets because it is a view";
  EXPECT_EQ(ok_json("get_expander_snippets").size(), 1u);
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/b"}, {"expansion", "B"}, {"category", "g"}, {"caseSensitive", true}}),
            "Failed to add snippet: " + refused);
  EXPECT_EQ(failed("update_expander_snippet", update_of(id)), "Failed to update snippet: " + refused);
  EXPECT_EQ(failed("delete_expander_snippet", {{"id", id}}), "Failed to delete snippet: " + refused);
  EXPECT_EQ(failed("batch_add_expander_snippets", {{"snippets", json::array({snippet("/b", "B")})}}),
            "Failed to batch add snippets: " + refused);

  exec("DROP VIEW expander_snippets");
  const std::string missing = "Query error: no such table: expander_snippets";
  EXPECT_EQ(failed("get_expander_snippets"), "Failed to get expander snippets: " + missing);
  EXPECT_EQ(failed("batch_add_expander_snippets", {{"snippets", json::array()}}), "Failed to get snippets: " + missing);
  EXPECT_EQ(failed("update_expander_snippet", update_of(id)), "Failed to get snippets: " + missing);
  EXPECT_EQ(
      failed(
          "add_expander_snippet",
          {{"trigger", "/b"}, {"expansion", "B"}, {"category", "g"}, {"caseSensitive", true}, {"spokenName", "bee"}}),
      "Failed to get snippets: " + missing);
}

}  // namespace
}  // namespace ferrowhistle::commands
