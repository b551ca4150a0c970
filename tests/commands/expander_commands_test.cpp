// The text shortcut commands as the pages call them, through the dispatcher, on a real database.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/families.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// Each test gets its own folder and its own harness, and starts with no database. Tests that want
// one call open_database first, because exec, rows, count and dump look straight through the
// database slot and need it filled.
class ExpanderCommandsTest : public ::testing::Test {
 protected:
  ExpanderCommandsTest() : pages_(register_expander_commands) {}

  // Fills the slot the commands read their database from, so commands and direct SQL work on the
  // same file.
  void open_database() { pages_.state().db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")); }

  std::string ok(std::string name, json args = json::object()) { return pages_.ok(std::move(name), std::move(args)); }
  std::string failed(std::string name, json args = json::object()) {
    return pages_.failed(std::move(name), std::move(args));
  }
  // For answers that are JSON objects or lists. Text that is not JSON makes parse throw, which
  // fails the test. Tests that care about the member order compare the raw text from ok instead.
  json ok_json(std::string name, json args = json::object()) {
    return json::parse(ok(std::move(name), std::move(args)));
  }

  // The guard from lock() is a temporary that lives to the end of the statement, so the database
  // is held for this one call and is free again before the next command runs.
  void exec(const std::string& sql) { database::testing::exec(**pages_.state().db->lock(), sql); }
  std::vector<std::string> rows(const std::string& sql) {
    return database::testing::texts(**pages_.state().db->lock(), sql);
  }
  std::int64_t count(const std::string& sql) { return database::testing::scalar(**pages_.state().db->lock(), sql); }
  // Taken before and after a command to show that it changed nothing in the file, which is
  // stricter than comparing shortcuts and ledger rows.
  std::string dump() { return database::testing::dump_file(**pages_.state().db->lock()); }

  // trigger|expansion|category|case|enabled|spoken_name of every shortcut, by trigger.
  std::vector<std::string> shortcuts() {
    // In SQL a NULL operand makes the whole concatenation NULL, so this line relies on these
    // columns holding values. A shortcut without a spoken name shows an empty last field. Triggers
    // sort by bytes, so "Sig" comes before "sig" and "/v2" before "/vitals".
    return rows(
        "SELECT trigger || '|' || expansion || '|' || category || '|' || case_sensitive || '|' || enabled || '|' || "
        "spoken_name FROM expander_snippets ORDER BY trigger");
  }
  // set|key|snippet_id present|snapshot of every ledger row, by set and key.
  std::vector<std::string> ledger() {
    // The id is reduced to 1 or 0 because its value differs from run to run. COALESCE writes the
    // word NULL for a missing snapshot value; without it one NULL would swallow the whole row, and
    // recorded but not inserted shortcuts could not be checked.
    return rows(
        "SELECT set_name || '|' || key || '|' || (snippet_id IS NOT NULL) || '|' || "
        "COALESCE(seeded_expansion, 'NULL') || '|' || COALESCE(seeded_category, 'NULL') || '|' || "
        "COALESCE(seeded_case, 'NULL') || '|' || COALESCE(seeded_enabled, 'NULL') || '|' || "
        "COALESCE(seeded_spoken_name, 'NULL') FROM preload_seeded WHERE kind = 'shortcut' ORDER BY set_name, key");
  }

  // Stores under category general with case sensitivity on, and returns the parsed answer. A null
  // spoken_name leaves the argument out altogether instead of sending null. Tests that expect a
  // refusal send their own arguments through failed.
  json add(std::string trigger, std::string expansion, json spoken_name = nullptr) {
    json args = {{"trigger", trigger}, {"expansion", expansion}, {"category", "general"}, {"caseSensitive", true}};
    if (!spoken_name.is_null()) args["spokenName"] = spoken_name;
    return ok_json("add_expander_snippet", args);
  }

  // The editor's full update of the row id.
  static json update_of(const std::string& id) {
    // There is no spokenName here, so the row would keep the name it has. The id need not exist:
    // the tests use this for calls that fail before or at the write.
    return {{"id", id},        {"trigger", "/a"},       {"expansion", "A2"},
            {"category", "g"}, {"caseSensitive", true}, {"enabled", true}};
  }

  // An element of a list, whose members are in snake case (spoken_name), unlike the camel case
  // arguments of the single commands. case_sensitive and enabled are left out, so rows made from
  // it show the defaults, 1 and 1.
  static json snippet(std::string trigger, std::string expansion, std::string spoken_name = "",
                      std::string category = "general") {
    json item = {{"trigger", trigger}, {"expansion", expansion}, {"category", category}};
    if (!spoken_name.empty()) item["spoken_name"] = spoken_name;
    return item;
  }

  // Declared before the harness and so destroyed after it: the state that holds the open database
  // goes first, then the folder with the file.
  database::testing::TempFolder temp_;
  testing::CommandHarness pages_;
};

TEST_F(ExpanderCommandsTest, EveryCommandNeedsTheDatabase) {
  // The arguments are well formed, so an argument error cannot be what fails the call. Empty lists
  // are used for the list commands to show that even a call with nothing to write asks for the
  // database.
  const std::pair<const char*, json> calls[] = {
      {"get_expander_snippets", json::object()},
      {"add_expander_snippet",
       {{"trigger", "/a"}, {"expansion", "A"}, {"category", "general"}, {"caseSensitive", true}}},
      {"update_expander_snippet", update_of("x")},
      {"delete_expander_snippet", {{"id", "x"}}},
      {"batch_add_expander_snippets", {{"snippets", json::array()}}},
      {"seed_preloaded_snippets", {{"setName", "general"}, {"snippets", json::array()}}},
      {"import_expander_snippets", {{"snippets", json::array()}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failed(name, args), "Database not initialized") << name;
}

TEST_F(ExpanderCommandsTest, AddAnswersTheStoredShortcutAndListingKeepsTriggerOrder) {
  open_database();
  EXPECT_EQ(ok("get_expander_snippets"), "[]");
  // The spoken name is cleaned on the way in: the leading "Insert:" goes, the ends are trimmed and
  // the run of blanks inside becomes one, which leaves "Sign Off".
  const json sig = add("sig", "Best regards,\n{name}", "  Insert: Sign   Off ");
  // The exact count notices any column that slips into the answer. The table also has a pack_id,
  // for instance, which would make nine.
  EXPECT_EQ(sig.size(), 8u);
  // The member order is the answer text's own.
  const std::string listed = ok("get_expander_snippets");
  // Looked up in the raw text because a parsed json object sorts its members by name and would
  // hide their order. Position 1 is right after the opening bracket of the list, so this shortcut
  // is also the first element.
  EXPECT_EQ(listed.find("{\"id\":\"" + sig["id"].get<std::string>() + "\",\"trigger\":\"sig\",\"expansion\":"), 1u)
      << listed;
  EXPECT_NE(listed.find("\"case_sensitive\":true,\"enabled\":true,\"created_at\":\""), std::string::npos);
  EXPECT_EQ(sig["spoken_name"], "Sign Off");
  EXPECT_EQ(sig["enabled"], true);
  EXPECT_EQ(sig["id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(sig["created_at"].get<std::string>().ends_with("+00:00"));

  add("Sig", "Capital", "Insert");  // triggers are compared byte for byte; "Insert" cleans to nothing
  add("", "");                      // stored as sent
  // The expected order is by bytes: the empty trigger first, then the capital S, then the small s.
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"||general|1|1|", "Sig|Capital|general|1|1|",
                                                   "sig|Best regards,\n{name}|general|1|1|Sign Off"}));
  const json all = ok_json("get_expander_snippets");
  ASSERT_EQ(all.size(), 3u);
  // The answer of the add and the listed row must be equal in every member, so a page can show the
  // answer without asking for the list again.
  EXPECT_EQ(all[2], sig);
  EXPECT_EQ(pages_.shell().operations().size(), 0u);  // nothing reloads or notifies
}

TEST_F(ExpanderCommandsTest, AddRefusesATakenTriggerOrSpokenName) {
  open_database();
  add("/ty", "Thank you.", "thank you note");
  // The trigger alone decides. A different expansion, category and case setting do not make /ty a
  // different shortcut.
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/ty"}, {"expansion", "Other"}, {"category", "email"}, {"caseSensitive", false}}),
            "A shortcut with this trigger already exists.");
  // The new trigger is free, so the name is what refuses. "Insert THANK-YOU note!" cleans to
  // "THANK-YOU note!", and that matches the stored "thank you note" because case, the hyphen and
  // the exclamation mark do not count. The message quotes the cleaned name, not the compared form.
  EXPECT_EQ(failed("add_expander_snippet", {{"trigger", "/ty2"},
                                            {"expansion", "Other"},
                                            {"category", "email"},
                                            {"caseSensitive", false},
                                            {"spokenName", "Insert THANK-YOU note!"}}),
            "The spoken name \"THANK-YOU note!\" is already used by /ty. Pick a different name.");
  // Neither refusal left a row or altered the stored one.
  EXPECT_EQ(shortcuts(), std::vector<std::string>{"/ty|Thank you.|general|1|1|thank you note"});
  EXPECT_EQ(failed("add_expander_snippet", {{"trigger", "/x"}, {"expansion", "X"}, {"category", "general"}}),
            "command add_expander_snippet missing required key caseSensitive");
  // A text is not converted to a boolean; the message names the argument and both types.
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/x"}, {"expansion", "X"}, {"category", "general"}, {"caseSensitive", "yes"}}),
            "invalid args `caseSensitive` for command `add_expander_snippet`: type must be boolean, but is string");
}

TEST_F(ExpanderCommandsTest, UpdateChangesTheRowAndKeepsOrChecksItsSpokenName) {
  open_database();
  const json soap = add("/soap", "S:", "soap note");
  add("/vitals", "Vitals", "vitals");
  const std::string id = soap["id"];
  // This one object is changed step by step below, so each call carries whatever the steps before
  // it set. A new step placed in between has to reset the members it touches.
  json update = {{"id", id},
                 {"trigger", "/soap"},
                 {"expansion", "S: O:"},
                 {"category", "medical"},
                 {"caseSensitive", false},
                 {"enabled", false}};

  EXPECT_EQ(ok("update_expander_snippet", update), "null");  // no spoken name: kept, unchecked
  // A row does not collide with its own name. "Soap Note" compares equal to the stored "soap
  // note", and the update still goes through and stores the new spelling.
  update["spokenName"] = "Soap Note";                        // its own name in another form
  EXPECT_EQ(ok("update_expander_snippet", update), "null");
  EXPECT_EQ(shortcuts(),
            (std::vector<std::string>{"/soap|S: O:|medical|0|0|Soap Note", "/vitals|Vitals|general|1|1|vitals"}));
  // An update leaves the creation time as the add answered it.
  EXPECT_EQ(rows("SELECT created_at FROM expander_snippets WHERE id = '" + id + "'"),
            std::vector<std::string>{soap["created_at"].get<std::string>()});

  // The same comparison against another row does refuse: "VITALS" equals the "vitals" of /vitals
  // once case is ignored.
  update["spokenName"] = "VITALS";
  EXPECT_EQ(failed("update_expander_snippet", update),
            "The spoken name \"VITALS\" is already used by /vitals. Pick a different name.");
  // Null takes the rejected name out of play, so the next refusal can come from the trigger alone.
  update["spokenName"] = nullptr;
  update["trigger"] = "/vitals";
  EXPECT_EQ(failed("update_expander_snippet", update), "A shortcut with this trigger already exists.");
  update["trigger"] = "/soap";
  // An empty name clears the stored one, whereas leaving the argument out kept it in the first
  // update above.
  update["spokenName"] = "";
  EXPECT_EQ(ok("update_expander_snippet", update), "null");
  EXPECT_EQ(shortcuts()[0], "/soap|S: O:|medical|0|0|");

  // The trigger /soap still belongs to the stored row, yet the answer is about the missing id and
  // not about a taken trigger.
  update["id"] = "no-such-id";
  EXPECT_EQ(failed("update_expander_snippet", update),
            "That shortcut is no longer in your list; add it again if you still need it.");
}

TEST_F(ExpanderCommandsTest, DeleteTellsWhetherARowWent) {
  open_database();
  // The second delete of the same id is an ordinary answer, false, and not an error, so a page
  // that asks twice gets no failure.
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

  // The order matters here: each element is judged against the stored rows and against the
  // elements written before it, and a name is claimed only when its row is really written.
  const json batch = json::array({
      snippet("/b", "ignored B", "bravo"),  // trigger exists: not written, not counted, claims nothing
      snippet("/c", "C", "Bravo!"),         // so its name is free for this one
      snippet("/d", "D", "bravo"),          // taken by /c
      snippet("/e", "E", "Insert: Alpha"),  // held by a stored shortcut
      {{"trigger", "/f"}, {"expansion", "F"}, {"category", "email"}, {"case_sensitive", false}, {"extra", 1}},
      snippet("/c", "C again", "charlie"),  // repeated in the list: ignored
  });
  // Of the six elements /c, /d, /e and /f are written. /d and /e count although they lost their
  // spoken names; /b and the second /c do not.
  EXPECT_EQ(ok("batch_add_expander_snippets", {{"snippets", batch}}), "4");
  // "Bravo!" is stored with its exclamation mark, and the plain "bravo" of /d still collides with
  // it. The unknown member of /f is ignored, and its case_sensitive false shows as 0.
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/a|stored A|general|1|1|alpha", "/b|stored B|general|1|1|",
                                                   "/c|C|general|1|1|Bravo!", "/d|D|general|1|1|", "/e|E|general|1|1|",
                                                   "/f|F|email|0|1|"}));
}

TEST_F(ExpanderCommandsTest, ABatchRowThatFailsIsLoggedWithoutItsTriggerAndSkipped) {
  open_database();
  // RAISE(ABORT) undoes only the statement that hit it, so the failing insert can be skipped and
  // the rest of the batch go on. Seeding and import meet the same kind of trigger further down and
  // give up the whole list.
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON expander_snippets WHEN NEW.trigger = '/secret' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  database::testing::LogCapture log;
  // The failing row comes first, so the count of 1 shows that the loop went on past it.
  EXPECT_EQ(
      ok("batch_add_expander_snippets", {{"snippets", json::array({snippet("/secret", "S"), snippet("/ok", "OK")})}}),
      "1");
  EXPECT_EQ(shortcuts(), std::vector<std::string>{"/ok|OK|general|1|1|"});
  // The 7 is the length of "/secret". The log gives the length and the database's reason in place
  // of the user's own text.
  EXPECT_TRUE(log.contains(spdlog::level::warn, "Failed to insert snippet (7 chars): refused")) << log.text();
  EXPECT_EQ(log.text().find("/secret"), std::string::npos);
}

TEST_F(ExpanderCommandsTest, UnreadableListsFailBeforeTheDatabaseIsTouched) {
  open_database();
  const std::string before = dump();
  // The lists are built with json::array because a bare brace list of name and value pairs would
  // be read as an object. One case passes an object on purpose, to get the "map" message. A list
  // element may not have a null spoken_name, and the batch needs a category where the import does
  // not.
  const std::tuple<const char*, json, const char*> cases[] = {
      {"batch_add_expander_snippets", json::array({{{"trigger", "/a"}, {"expansion", "A"}}}),
       "invalid args `snippets` for command `batch_add_expander_snippets`: missing field `category`"},
      {"batch_add_expander_snippets",
       json::array({{{"trigger", "/a"}, {"expansion", "A"}, {"category", "g"}, {"spoken_name", nullptr}}}),
       "invalid args `snippets` for command `batch_add_expander_snippets`: invalid type: null, expected a string"},
      {"batch_add_expander_snippets", json::object(),
       "invalid args `snippets` for command `batch_add_expander_snippets`: invalid type: map, expected a sequence"},
      {"import_expander_snippets", json::array({{{"trigger", "/a"}, {"expansion", "A"}, {"enabled", 1}}}),
       "invalid args `snippets` for command `import_expander_snippets`: invalid type: integer `1`, expected a boolean"},
      {"import_expander_snippets", json::array({"/a"}),
       "invalid args `snippets` for command `import_expander_snippets`: invalid type: string \"/a\", expected a map"},
  };
  for (const auto& [name, list, message] : cases) EXPECT_EQ(failed(name, {{"snippets", list}}), message);
  EXPECT_EQ(failed("seed_preloaded_snippets", {{"snippets", json::array()}}),
            "command seed_preloaded_snippets missing required key setName");
  // The element lacks an expansion as well, but the wrong type of its trigger is what gets
  // reported.
  EXPECT_EQ(
      failed("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", json::array({{{"trigger", 1}}})}}),
      "invalid args `snippets` for command `seed_preloaded_snippets`: invalid type: integer `1`, expected a string");
  // The database was open throughout, so an unchanged dump shows that a list with a bad element is
  // refused whole.
  EXPECT_EQ(dump(), before);
}

// Two stages of damage separate the messages: first reads work and writes fail, then reads fail as
// well. The prefix tells which step of a command went wrong, and the part after it is the
// database's own text.
TEST_F(ExpanderCommandsTest, DatabaseFailuresNameTheAction) {
  open_database();
  const std::string id = add("/a", "A")["id"];
  // A view answers reads but refuses every write.
  exec(
      "ALTER TABLE expander_snippets RENAME TO stored_snippets; "
      "CREATE VIEW expander_snippets AS SELECT * FROM stored_snippets;");
  const std::string refused = "Query error: cannot modify expander_snippets because it is a view";
  // The row is still readable through the view, so the failures that follow come from the writes.
  EXPECT_EQ(ok_json("get_expander_snippets").size(), 1u);
  EXPECT_EQ(failed("add_expander_snippet",
                   {{"trigger", "/b"}, {"expansion", "B"}, {"category", "g"}, {"caseSensitive", true}}),
            "Failed to add snippet: " + refused);
  EXPECT_EQ(failed("update_expander_snippet", update_of(id)), "Failed to update snippet: " + refused);
  EXPECT_EQ(failed("delete_expander_snippet", {{"id", id}}), "Failed to delete snippet: " + refused);
  EXPECT_EQ(failed("batch_add_expander_snippets", {{"snippets", json::array({snippet("/b", "B")})}}),
            "Failed to batch add snippets: " + refused);
  EXPECT_EQ(
      failed("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", json::array({snippet("/b", "B")})}}),
      "Failed to load shortcuts: " + refused);
  EXPECT_EQ(failed("import_expander_snippets", {{"snippets", json::array({snippet("/b", "B")})}}),
            "Failed to import shortcuts: " + refused);
  // The seeding that failed above must not have recorded /b as offered, or a later seeding would
  // never bring it.
  EXPECT_TRUE(ledger().empty());

  // The rows stay in stored_snippets, but the name the commands use is now gone, so reads fail
  // too.
  exec("DROP VIEW expander_snippets");
  const std::string missing = "Query error: no such table: expander_snippets";
  EXPECT_EQ(failed("get_expander_snippets"), "Failed to get expander snippets: " + missing);
  // Even an empty batch reads the stored shortcuts first, so it fails here with the message of the
  // read and not with that of the batch.
  EXPECT_EQ(failed("batch_add_expander_snippets", {{"snippets", json::array()}}), "Failed to get snippets: " + missing);
  EXPECT_EQ(failed("update_expander_snippet", update_of(id)), "Failed to get snippets: " + missing);
  // The add has a spoken name this time, so it must read the names in use before it inserts, and
  // that read is what fails.
  EXPECT_EQ(
      failed(
          "add_expander_snippet",
          {{"trigger", "/b"}, {"expansion", "B"}, {"category", "g"}, {"caseSensitive", true}, {"spokenName", "bee"}}),
      "Failed to get snippets: " + missing);
}

TEST_F(ExpanderCommandsTest, SeedingOffersEachBuiltInOncePerSet) {
  open_database();
  // Four elements but only three triggers. The second /soap is a repeat inside the list and is
  // passed over, so the first one's text wins.
  const json builtins = json::array({
      snippet("/soap", "S:", "soap note", "medical"), snippet("/vitals", "BP {bp}", "Insert Vitals", "medical"),
      snippet("/v2", "BP again", "vitals", "medical"),  // same spoken name: stored without it
      snippet("/soap", "other soap", "", "medical"),    // same trigger: neither written nor recorded again
  });
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "healthcare"}, {"snippets", builtins}}), "3");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/soap|S:|medical|1|1|soap note", "/v2|BP again|medical|1|1|",
                                                   "/vitals|BP {bp}|medical|1|1|Vitals"}));
  // The snapshot holds what was really stored and not what the list said: "Insert Vitals" is
  // recorded as "Vitals", and /v2 with an empty name because "vitals" was already taken.
  EXPECT_EQ(ledger(), (std::vector<std::string>{"healthcare|/soap|1|S:|medical|1|1|soap note",
                                                "healthcare|/v2|1|BP again|medical|1|1|",
                                                "healthcare|/vitals|1|BP {bp}|medical|1|1|Vitals"}));
  // Each ledger row must point at a living shortcut; an id that matched nothing would drop out of
  // the join and lower the count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM preload_seeded p JOIN expander_snippets s ON s.id = p.snippet_id"), 3);

  // A repeated seeding may not touch anything, not even the snapshots, so the whole file is
  // compared.
  const std::string seeded = dump();
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "healthcare"}, {"snippets", builtins}}), "0");
  EXPECT_EQ(dump(), seeded);

  // The user deletes one and edits another; a later version adds one built-in.
  exec("DELETE FROM expander_snippets WHERE trigger = '/v2'");
  exec("UPDATE expander_snippets SET expansion = 'my soap' WHERE trigger = '/soap'");
  json later = builtins;
  later.push_back(snippet("/rx", "Medication: {medication}", "prescription", "medical"));
  // Only /rx is missing from the ledger, so only it is inserted. The edited /soap keeps the user's
  // text.
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "healthcare"}, {"snippets", later}}), "1");
  EXPECT_EQ(shortcuts(),
            (std::vector<std::string>{"/rx|Medication: {medication}|medical|1|1|prescription",
                                      "/soap|my soap|medical|1|1|soap note", "/vitals|BP {bp}|medical|1|1|Vitals"}));
}

TEST_F(ExpanderCommandsTest, SeedingLeavesTheUsersOwnTriggersAlone) {
  open_database();
  add("/ty", "My own thanks", "thanks");
  // add stores under general, which is also the name of the set seeded below. Left there, the row
  // would make the set look already seeded, as in the next test, and /today would not be inserted.
  exec("UPDATE expander_snippets SET category = 'email'");
  const json general = json::array({snippet("/ty", "Thank you.", "thanks"), snippet("/today", "%date%", "thanks")});
  // /today is new and goes in, but without its name, since the user's /ty already answers to
  // "thanks".
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", general}}), "1");
  EXPECT_EQ(shortcuts(),
            (std::vector<std::string>{"/today|%date%|general|1|1|", "/ty|My own thanks|email|1|1|thanks"}));
  // /ty is recorded as offered with no shortcut id and no snapshot, because the row in the table
  // is the user's and did not come from the set.
  EXPECT_EQ(ledger(), (std::vector<std::string>{"general|/today|1|%date%|general|1|1|",
                                                "general|/ty|0|NULL|NULL|NULL|NULL|NULL"}));
  exec("DELETE FROM expander_snippets WHERE trigger = '/ty'");
  // The record alone is enough: with the user's /ty deleted, the built-in /ty still does not
  // appear.
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", general}}), "0");
  EXPECT_EQ(shortcuts().size(), 1u);
}

TEST_F(ExpanderCommandsTest, ASetSeededBeforeTheLedgerIsRecordedWithoutInserting) {
  open_database();
  // An earlier version seeded /ty into the general category and kept no record of it.
  add("/ty", "Thank you.");
  const json general = json::array({snippet("/sig", "Best regards,"), snippet("/ty", "Thank you.")});
  // A row in the category general with no ledger rows for the set counts as an earlier seeding.
  // /sig is then not inserted either, since its absence cannot be told from a deletion by the
  // user; both are only recorded.
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", general}}), "0");
  EXPECT_EQ(shortcuts(), std::vector<std::string>{"/ty|Thank you.|general|1|1|"});
  EXPECT_EQ(ledger(), (std::vector<std::string>{"general|/sig|0|NULL|NULL|NULL|NULL|NULL",
                                                "general|/ty|0|NULL|NULL|NULL|NULL|NULL"}));
  // The ledger is per set: another set with the same list is a first seeding of its own.
  EXPECT_EQ(ok("seed_preloaded_snippets",
               {{"setName", "insurance"}, {"snippets", json::array({snippet("/sig", "Regards", "", "insurance")})}}),
            "1");
}

TEST_F(ExpanderCommandsTest, AFailedSeedingLeavesNeitherShortcutsNorLedgerRows) {
  open_database();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON expander_snippets WHEN NEW.trigger = '/bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Taken after the trigger is created, so that the trigger itself cannot count as a difference.
  const std::string before = dump();
  // /good comes before /bad, so it has been dealt with by the time the failure strikes. The equal
  // dump shows that its row and its ledger entry are taken back too.
  EXPECT_EQ(failed("seed_preloaded_snippets",
                   {{"setName", "general"}, {"snippets", json::array({snippet("/good", "G"), snippet("/bad", "B")})}}),
            "Failed to load shortcuts: Query error: refused");
  EXPECT_EQ(dump(), before);
  // The import is all or nothing as well, unlike the batch command, which logs the bad row and
  // goes on.
  EXPECT_EQ(
      failed("import_expander_snippets", {{"snippets", json::array({snippet("/good", "G"), snippet("/bad", "B")})}}),
      "Failed to import shortcuts: Query error: refused");
  EXPECT_EQ(dump(), before);
}

TEST_F(ExpanderCommandsTest, ImportCountsEveryElementOnce) {
  open_database();
  // Compared as text, so the order of the members and the zero counts are part of the answer.
  EXPECT_EQ(ok("import_expander_snippets", {{"snippets", json::array()}}),
            "{\"added\":0,\"duplicates\":0,\"invalid\":0,\"spoken_names_dropped\":0}");
  add("/ty", "Thanks", "thank you");
  const json exported = json::array({
      {{"id", "old-id"}, {"trigger", "  sig  "}, {"expansion", "Regards"}, {"created_at", "2020-01-01T00:00:00+00:00"}},
      {{"trigger", "/ty"}, {"expansion", "Other thanks"}},   // stored already
      {{"trigger", " \t"}, {"expansion", "blank trigger"}},  // invalid
      {{"trigger", "/empty"}, {"expansion", ""}},            // invalid
      {{"trigger", "/blank"}, {"expansion", "  "}},          // blanks are content
      {{"trigger", "sig"}, {"expansion", "again"}},          // earlier in the list
      {{"trigger", "/ty2"},
       {"expansion", "T"},
       {"spoken_name", "Thank-You"},
       {"enabled", false},
       {"case_sensitive", false},
       {"category", "email"}},  // name taken: dropped
      {{"trigger", "/x"}, {"expansion", "X"}, {"spoken_name", "ex"}},
  });
  // Eight elements make 4 added, 2 duplicates and 2 invalid. The dropped name is counted on top,
  // since /ty2 itself is among the added.
  EXPECT_EQ(ok("import_expander_snippets", {{"snippets", exported}}),
            "{\"added\":4,\"duplicates\":2,\"invalid\":2,\"spoken_names_dropped\":1}");
  // The trigger "  sig  " is stored trimmed, and for that reason the later "sig" was a duplicate.
  // The expansion of /blank keeps its two blanks. Members left out of an element get general,
  // case-sensitive and enabled.
  EXPECT_EQ(shortcuts(),
            (std::vector<std::string>{"/blank|  |general|1|1|", "/ty|Thanks|general|1|1|thank you", "/ty2|T|email|0|0|",
                                      "/x|X|general|1|1|ex", "sig|Regards|general|1|1|"}));
  // The id and the creation time in the list are not taken over; an imported shortcut gets new
  // ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM expander_snippets WHERE id = 'old-id' OR created_at LIKE '2020%'"), 0);
}

TEST_F(ExpanderCommandsTest, TheBuiltInSetsSeedThroughTheCommand) {
  open_database();
  // Reads the set from the source tree. If the file cannot be opened the text stays empty and
  // parse throws, so a missing set fails the test instead of passing as an empty list.
  const auto set = [](const std::string& name) {
    std::ifstream file(std::string(FW_SOURCE_DIR) + "/data/shortcuts/" + name + ".json");
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str());
  };
  const json general = set("general");
  const json insurance = set("insurance");
  // A count equal to the size means that no trigger is repeated inside the set; the same holds for
  // the second set, which must not share a trigger with the first either.
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "general"}, {"snippets", general}}),
            std::to_string(general.size()));
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "insurance"}, {"snippets", insurance}}),
            std::to_string(insurance.size()));
  EXPECT_EQ(ok("seed_preloaded_snippets", {{"setName", "insurance"}, {"snippets", insurance}}), "0");
  EXPECT_EQ(ok_json("get_expander_snippets").size(), general.size() + insurance.size());
}

// Without a desktop to watch the expander cannot start, and it says so; stopping and refreshing a
// stopped expander answer null without touching the database.
TEST_F(ExpanderCommandsTest, GlobalExpanderCommandsWithoutADesktop) {
  EXPECT_EQ(ok("is_global_expander_running"), "false");
  EXPECT_EQ(ok("toggle_global_expander", {{"enabled", false}}), "null");
  EXPECT_EQ(ok("refresh_global_expander"), "null");
  // The database is asked for before the desktop, so without one this is the message even though
  // the expander could not start anyway.
  EXPECT_EQ(failed("toggle_global_expander", {{"enabled", true}}), "Database not initialized");
  open_database();
  EXPECT_EQ(failed("toggle_global_expander", {{"enabled", true}}),
            "Global text expansion could not start. It needs an X11 session that lets programs watch the keyboard.");
  // A failed start must not leave the expander marked as running.
  EXPECT_EQ(ok("is_global_expander_running"), "false");
}

}  // namespace
}  // namespace ferrowhistle::commands
