// The dictionary term commands as the pages call them, through the dispatcher, on a real file.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "dictionary_commands_fixture.h"
#include "services/dictionary/stable_ids.h"

namespace ferrowhistle::commands {
namespace {

// Each payload is complete and well formed, so the closed database is the one thing left to
// complain about.
TEST_F(DictionaryCommandsTest, EveryCommandNeedsTheDatabase) {
  // Empties the holder behind the lock while the state object itself stays in place.
  state_->db->lock()->reset();
  const std::pair<const char*, json> calls[] = {
      {"get_dictionary", json::object()},
      {"add_dictionary_term", term_args("claimant")},
      {"update_dictionary_term",
       [] {
         auto args = term_args("claimant");
         args["id"] = "x";
         return args;
       }()},
      {"delete_dictionary_term", {{"id", "x"}}},
      {"delete_dictionary_by_category", {{"category", "legal"}}},
      {"batch_add_dictionary_terms", {{"terms", json::array({batch_entry("subrogation", "insurance")})}}},
      {"import_dictionary_terms", {{"terms", json::array({{{"term", "subrogation"}}})}}},
      {"add_spelled_words_to_dictionary", {{"words", {"Xylander"}}}},
      {"boost_specialty_terms", {{"specialty", "cardiology"}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failed(name, args), "Database not initialized") << name;
}

TEST_F(DictionaryCommandsTest, AddAnswersTheStoredTermAndTheListSortsByBytes) {
  add_set("Claims", true);
  // ordered_json keeps the keys as they were sent, where plain json would sort them and hide a
  // changed order. The set is named with spaces and a small letter to show that the lookup trims
  // and ignores case.
  const auto in_order =
      nlohmann::ordered_json::parse(ok_text("add_dictionary_term", term_args("adjuster", {"a juster"}, "  claims ")));
  ASSERT_TRUE(in_order.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : in_order.items()) keys.push_back(key);
  const json added = json::parse(in_order.dump());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "term", "alternatives", "category", "use_in_prompt", "specialty",
                                            "created_at", "user_modified", "vocab_set"}));
  // A term added by hand gets a random version 4 UUID, not an id derived from its text, which is
  // why the same term can be stored twice below.
  EXPECT_TRUE(std::regex_match(added["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // The fraction may be absent or have 3, 6 or 9 digits, but the offset must be written as +00:00,
  // not Z.
  EXPECT_TRUE(std::regex_match(added["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  EXPECT_EQ(added["vocab_set"], "Claims");  // the stored spelling
  EXPECT_EQ(added["specialty"], "general");
  EXPECT_EQ(added["user_modified"], false);

  const json plain = ok("add_dictionary_term", term_args("Zurich"));
  EXPECT_EQ(plain["vocab_set"], "");  // always present, empty when in no set
  // Adding does not look for duplicates: the second "adjuster" becomes a row of its own. A set
  // name of nothing but spaces counts as no set.
  const json twice = ok("add_dictionary_term", term_args("adjuster", json::array(), "   "));
  EXPECT_NE(twice["id"], added["id"]);
  EXPECT_EQ(twice["vocab_set"], "");

  // An unknown set is refused, with its name trimmed in the message, and is not created. The count
  // stays at 3: two rows of "adjuster" and one of "Zurich".
  EXPECT_EQ(failed("add_dictionary_term", term_args("x", json::array(), " Nowhere ")),
            "There is no vocabulary set called Nowhere.");
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 3);

  const json list = ok("get_dictionary");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["term"], "Zurich");  // capitals sort before small letters
  EXPECT_EQ(list[1]["term"], "adjuster");
  // The list gives a term in the same shape, with the same values, as the answer to the add that
  // made it.
  EXPECT_EQ(list[0], plain);

  // An empty dictionary is an empty array, not null.
  exec("DELETE FROM dictionary");
  EXPECT_EQ(ok("get_dictionary"), json::array());
}

TEST_F(DictionaryCommandsTest, UpdateReplacesTheTextAndKeepsWhatThePageDoesNotSend) {
  add_set("Claims", true);
  const std::string insurance_id = dictionary::stable_dictionary_id("deductible", "insurance");
  add(insurance_id, "deductible", R"(["deduct able"])", "insurance");
  // There is no WHERE, so this has to run before u1 is added; otherwise u1 would get the same
  // specialty and time.
  exec("UPDATE dictionary SET specialty = 'cardiology', created_at = '2020-05-05T00:00:00+00:00'");
  add("u1", "loss", "[]", "general", "Claims");

  // Every field the page can send is changed at once, so whatever survives in the row was kept by
  // the command.
  auto args = term_args("Deductible", {"dee ductible"}, "claims");
  args["id"] = insurance_id;
  args["category"] = "legal";
  args["useInPrompt"] = false;
  EXPECT_TRUE(ok("update_dictionary_term", args).is_null());
  // The id stays, although it was derived from the old term and category. Specialty and creation
  // time are kept and user_modified becomes 1. The last field is empty although the call named an
  // existing set: this row, with its derived id, does not join one.
  EXPECT_EQ(text("SELECT term || '|' || alternatives || '|' || category || '|' || use_in_prompt || '|' || specialty "
                 "|| '|' || created_at || '|' || user_modified || '|' || vocab_set FROM dictionary WHERE id = '" +
                 insurance_id + "'"),
            "Deductible|[\"dee ductible\"]|legal|0|cardiology|2020-05-05T00:00:00+00:00|1|");

  auto keep = term_args("loss run");
  keep["id"] = "u1";
  ok("update_dictionary_term", keep);  // no vocabSet: the row keeps its set
  EXPECT_EQ(text("SELECT vocab_set || '|' || user_modified FROM dictionary WHERE id = 'u1'"), "Claims|1");
  // A blank set name takes the term out of its set, unlike a missing key, which leaves it there.
  keep["vocabSet"] = " ";
  ok("update_dictionary_term", keep);
  EXPECT_EQ(text("SELECT vocab_set FROM dictionary WHERE id = 'u1'"), "");
  keep["vocabSet"] = "Elsewhere";
  EXPECT_EQ(failed("update_dictionary_term", keep), "There is no vocabulary set called Elsewhere.");

  // The unknown set is removed from the arguments as well, so the missing row is the only thing
  // wrong with this call.
  keep["id"] = "nobody";
  keep.erase("vocabSet");
  EXPECT_EQ(failed("update_dictionary_term", keep),
            "That term is no longer in your dictionary; add it again if you still need it.");
  // The id is still "nobody", so this also shows that a missing key is reported ahead of a missing
  // row.
  keep.erase("useInPrompt");
  EXPECT_EQ(failed("update_dictionary_term", keep), "command update_dictionary_term missing required key useInPrompt");
}

TEST_F(DictionaryCommandsTest, BlankTermsAreRefusedAndBlankAlternativesDropped) {
  add("u1", "claimant");
  // The last one is three bytes in UTF-8, none of them an ASCII space, so a trim that knows only
  // ASCII would let it through as a term.
  const std::string blanks[] = {"", " ", "\t\n", "\xe3\x80\x80" /* ideographic space */};
  for (const std::string& blank : blanks) {
    EXPECT_EQ(failed("add_dictionary_term", term_args(blank, {"claimant"})), "A term cannot be empty.");
    auto edit = term_args(blank, {"claimant"});
    edit["id"] = "u1";
    EXPECT_EQ(failed("update_dictionary_term", edit), "A term cannot be empty.");
    // Entries are counted from 1 in the message. The good entry before the blank one must not be
    // stored either.
    EXPECT_EQ(failed("batch_add_dictionary_terms",
                     {{"terms", json::array({batch_entry("fine", "general"), batch_entry(blank, "general")})}}),
              "Entry 2 has an empty term; nothing was added.");
    // Import differs from the other commands here: it counts a blank term as invalid and still
    // succeeds.
    EXPECT_EQ(ok("import_dictionary_terms", {{"terms", json::array({{{"term", blank}}})}})["invalid"], 1);
  }
  // After four rounds the table holds just the row it began with, its term unchanged by the
  // refused updates.
  EXPECT_EQ(text("SELECT group_concat(term) FROM dictionary"), "claimant");

  // Five alternatives go in and two come out, trimmed and in their original order.
  const json spaced = json::array({" a juster ", "", "   ", "\t", "adjustor"});
  EXPECT_EQ(ok("add_dictionary_term", term_args("adjuster", spaced))["alternatives"], json({"a juster", "adjustor"}));
  auto edit = term_args("claimant", spaced);
  edit["id"] = "u1";
  ok("update_dictionary_term", edit);
  ok("batch_add_dictionary_terms", {{"terms", json::array({batch_entry("estoppel", "legal", spaced)})}});
  ok("import_dictionary_terms", {{"terms", json::array({{{"term", "waiver"}, {"alternatives", spaced}}})}});
  // Four rows, one written by each path: adjuster by add, claimant by update, estoppel by batch
  // and waiver by import. All must have cleaned the list in the same way.
  EXPECT_EQ(column("SELECT alternatives FROM dictionary ORDER BY term"),
            std::vector<std::string>(4, R"(["a juster","adjustor"])"));
}

TEST_F(DictionaryCommandsTest, DeletingPreloadedAndLearnedTermsLeavesTombstones) {
  const std::string legal_id = dictionary::stable_dictionary_id("laches", "legal");
  add(legal_id, "laches", "[]", "general");  // the tombstone follows the id, not the category column
  add("learned-Dr Xylander", "Dr Xylander");
  // A UUID marks a term added by hand. Its deletion leaves no tombstone, so three deletions below
  // give two tombstones.
  add("3f0c8a52-1111-4222-8333-444455556666", "adjuster");

  // An unknown id is answered with false and is not an error.
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", "nobody"}}), false);
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", legal_id}}), true);
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", "learned-Dr Xylander"}}), true);
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", "3f0c8a52-1111-4222-8333-444455556666"}}), true);
  EXPECT_EQ(column("SELECT id || '|' || category FROM dictionary_tombstones ORDER BY id"),
            (std::vector<std::string>{"learned-Dr Xylander|learned", legal_id + "|legal"}));

  // A second deletion finds nothing and leaves the first tombstone's time alone.
  exec("UPDATE dictionary_tombstones SET created_at = 'first'");
  // The row is put back directly while its tombstone stays, so the next deletion meets one that
  // exists. If it rewrote the time, the DISTINCT query would return two values.
  add(legal_id, "laches");
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", legal_id}}), true);
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", legal_id}}), false);
  EXPECT_EQ(column("SELECT DISTINCT created_at FROM dictionary_tombstones"), std::vector<std::string>{"first"});
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 0);
}

TEST_F(DictionaryCommandsTest, DeletingACategoryTombstonesOnlyQualifyingIdsWithOneTime) {
  // A category with no terms is a success that deleted 0 rows.
  EXPECT_EQ(ok("delete_dictionary_by_category", {{"category", "legal"}}), 0);
  const std::string laches = dictionary::stable_dictionary_id("laches", "legal");
  const std::string waiver = dictionary::stable_dictionary_id("waiver", "legal");
  add(laches, "laches", "[]", "legal");
  add(waiver, "waiver", "[]", "legal");
  // This id and the next are not derived from the category "legal": one is a UUID, the other
  // begins with a different category. Both rows are deleted, but neither gets a tombstone.
  add("3f0c8a52-1111-4222-8333-444455556666", "estoppel", "[]", "legal");
  add("general-0123456789abcdef", "tort", "[]", "legal");
  add("other", "claim", "[]", "Legal");  // categories compare exactly
  const std::int64_t before = version();

  EXPECT_EQ(ok("delete_dictionary_by_category", {{"category", "legal"}}), 4);
  // The version moves once for each deleted row: laches, waiver, estoppel and tort make 4. The two
  // tombstones written along with them add nothing.
  EXPECT_EQ(version(), before + 4);
  // Which derived id sorts first cannot be seen from the terms, so the expected pair is put in
  // order here.
  EXPECT_EQ(column("SELECT id FROM dictionary_tombstones ORDER BY id"),
            (std::vector<std::string>{std::min(laches, waiver), std::max(laches, waiver)}));
  // The whole deletion shares one time instead of reading the clock for each row.
  EXPECT_EQ(number("SELECT COUNT(DISTINCT created_at) FROM dictionary_tombstones"), 1);
  EXPECT_EQ(text("SELECT group_concat(term) FROM dictionary"), "claim");
}

TEST_F(DictionaryCommandsTest, AFailedDeletionKeepsRowAndTombstonesTogether) {
  const std::string legal_id = dictionary::stable_dictionary_id("laches", "legal");
  add(legal_id, "laches", "[]", "legal");
  // Refuses the deletion of the row itself. A tombstone kept after that would mark as deleted a
  // term that is still in the dictionary, so both must be undone.
  exec("CREATE TRIGGER keep_rows BEFORE DELETE ON dictionary BEGIN SELECT RAISE(ABORT, 'locked row'); END;");
  EXPECT_EQ(failed("delete_dictionary_term", {{"id", legal_id}}), "Failed to delete term: Query error: locked row");
  EXPECT_EQ(failed("delete_dictionary_by_category", {{"category", "legal"}}),
            "Failed to delete terms by category: Query error: locked row");
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary_tombstones"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 1);
}

TEST_F(DictionaryCommandsTest, BatchUpsertsByStableIdAndLeavesEditedRowsAlone) {
  EXPECT_EQ(ok("batch_add_dictionary_terms", {{"terms", json::array()}}), 0);

  // The first two entries share term and category and so the same id. The later one overwrites the
  // earlier: 3 entries are answered, 2 rows are stored, and "lashes" wins over "latches".
  json first = json::array({batch_entry("laches", "legal", {"latches"}), batch_entry("laches", "legal", {"lashes"}),
                            batch_entry("estoppel", "legal", {"a stopple"})});
  EXPECT_EQ(ok("batch_add_dictionary_terms", {{"terms", first}}), 3);
  const std::string laches = dictionary::stable_dictionary_id("laches", "legal");
  const std::string estoppel = dictionary::stable_dictionary_id("estoppel", "legal");
  EXPECT_EQ(column("SELECT id || '|' || alternatives || '|' || specialty FROM dictionary ORDER BY term"),
            (std::vector<std::string>{estoppel + "|[\"a stopple\"]|general", laches + "|[\"lashes\"]|general"}));

  // The user edits one of them; a new load refreshes only the other.
  exec("UPDATE dictionary SET alternatives = '[\"mine\"]', user_modified = 1 WHERE id = '" + estoppel + "'");
  json again = json::array(
      {batch_entry("laches", "legal", {"latches"}, false), batch_entry("estoppel", "legal", {"estop pull"}, false)});
  again[0]["specialty"] = "cardiology";
  // The answer counts the entries sent, not the rows changed, so the skipped estoppel is included.
  EXPECT_EQ(ok("batch_add_dictionary_terms", {{"terms", again}}), 2);
  // Rows come in order of term, so estoppel is first, with all three fields as the user left them.
  // laches took the new alternatives, prompt flag and specialty.
  EXPECT_EQ(column("SELECT alternatives || '|' || use_in_prompt || '|' || specialty FROM dictionary ORDER BY term"),
            (std::vector<std::string>{"[\"mine\"]|1|general", "[\"latches\"]|0|cardiology"}));

  // A batch that meets only edited rows changes nothing, not even the version.
  const std::int64_t before = version();
  EXPECT_EQ(ok("batch_add_dictionary_terms", {{"terms", json::array({batch_entry("estoppel", "legal")})}}), 1);
  EXPECT_EQ(version(), before);

  // A deleted preloaded term leaves its tombstone and comes back with the next batch.
  EXPECT_EQ(ok("delete_dictionary_term", {{"id", laches}}), true);
  EXPECT_EQ(text("SELECT category FROM dictionary_tombstones WHERE id = '" + laches + "'"), "legal");
  // The tombstone does not hold back an explicit batch.
  ok("batch_add_dictionary_terms", {{"terms", json::array({batch_entry("laches", "legal")})}});
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE id = '" + laches + "'"), 1);
}

TEST_F(DictionaryCommandsTest, BatchIsStoredWholeOrNotAtAll) {
  fail_writes_of_boom();
  // "boom" stands in the middle, so laches is already written when the failure comes. A count of 0
  // shows that it was rolled back.
  const json terms =
      json::array({batch_entry("laches", "legal"), batch_entry("boom", "legal"), batch_entry("waiver", "legal")});
  EXPECT_EQ(failed("batch_add_dictionary_terms", {{"terms", terms}}),
            "Failed to batch add terms: Query error: boom refused");
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 0);
  // The log line gives the length of the term, 4 for "boom", and not its text; the word appears
  // here just because the trigger's own message contains it.
  EXPECT_TRUE(log_.contains(spdlog::level::warn, "Failed to insert dictionary term (4 chars): boom refused"));

  json missing = json::array({batch_entry("laches", "legal")});
  missing[0].erase("use_in_prompt");
  EXPECT_EQ(failed("batch_add_dictionary_terms", {{"terms", missing}}),
            "invalid args `terms` for command `batch_add_dictionary_terms`: missing field `use_in_prompt`");
  EXPECT_EQ(failed("batch_add_dictionary_terms", {{"terms", "laches"}}),
            "invalid args `terms` for command `batch_add_dictionary_terms`: invalid type: string \"laches\", "
            "expected a sequence");
}

TEST_F(DictionaryCommandsTest, ImportMergesPlainTermsAndTellsThePagesOnlyAboutSets) {
  add("u1", "Adjuster", R"(["a juster"])");
  // " adjuster " meets the stored "Adjuster" once trimmed and compared without case. "A JUSTER" is
  // already there in small letters, so "ad juster" is the one alternative gained. The other two
  // are new, and the blank set of waiver counts as none.
  const json plain = json::array({{{"term", " adjuster "}, {"alternatives", {"A JUSTER", "ad juster"}}},
                                  {{"term", "subrogation"}},
                                  {{"term", "waiver"}, {"vocab_set", "   "}}});
  // Compared as text, so the order of the four counters is fixed too.
  EXPECT_EQ(ok_text("import_dictionary_terms", {{"terms", plain}}),
            R"({"added":2,"merged":1,"unchanged":0,"invalid":0})");
  // A merge that adds something marks the row as edited, which protects it from later batches.
  EXPECT_EQ(text("SELECT alternatives || '|' || user_modified FROM dictionary WHERE id = 'u1'"),
            R"(["a juster","ad juster"]|1)");
  // An entry with just a term gets these defaults: no alternatives, category general, used in the
  // prompt, in no set.
  EXPECT_EQ(text("SELECT alternatives || '|' || category || '|' || use_in_prompt || '|' || vocab_set FROM dictionary "
                 "WHERE term = 'subrogation'"),
            "[]|general|1|");
  EXPECT_TRUE(shell_.events().empty());

  // Import creates a set it does not know, where the add and update commands refuse one.
  const json with_set = json::array({{{"term", "hail"}, {"vocab_set", "Storm Claims"}, {"use_in_prompt", false}}});
  EXPECT_EQ(ok("import_dictionary_terms", {{"terms", with_set}})["added"], 1);
  EXPECT_EQ(text("SELECT name || '|' || active FROM vocab_sets"), "Storm Claims|1");  // made switched on, as everywhere
  const auto events = shell_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "vocab-sets-changed");

  fail_writes_of_boom();
  // "flood" comes before the failing term, so finding it absent proves the rollback.
  const json failing = json::array({{{"term", "flood"}}, {{"term", "boom"}}});
  EXPECT_EQ(failed("import_dictionary_terms", {{"terms", failing}}),
            "Failed to import terms: Query error: boom refused");
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term = 'flood'"), 0);
  // A missing term makes the whole call malformed, while a blank one is merely counted as invalid.
  EXPECT_EQ(failed("import_dictionary_terms", {{"terms", json::array({{{"alternatives", json::array()}}})}}),
            "invalid args `terms` for command `import_dictionary_terms`: missing field `term`");
}

TEST_F(DictionaryCommandsTest, SpelledWordsAddOnlyNewPlainWords) {
  add_set("Dormant", false);
  // The word belongs to a set that is switched off, yet "quillon" below must still count as known.
  add("s1", "Quillon", "[]", "general", "Dormant");
  const std::string forty(40, 'k');
  // Accepted words have 2 to 40 ASCII letters after trimming: "a" is too short and 41 letters too
  // long, while "ab" and the 40 letters just fit. A digit, an apostrophe, an accent or an inner
  // space rules a word out. "XYLANDER" repeats the first word of this same call in another case.
  const json words = {" Xylander ", "a",   std::string(41, 'z'), forty,     "ab",       "R2D2",
                      "O'Neil",     "Zoë", "two words",          "quillon", "XYLANDER", "Mbeki"};
  const json added = ok("add_spelled_words_to_dictionary", {{"words", words}});
  std::vector<std::string> terms;
  for (const json& term : added) terms.push_back(term["term"]);
  EXPECT_EQ(terms, (std::vector<std::string>{"Xylander", forty, "ab", "Mbeki"}));
  EXPECT_EQ(added[0]["category"], "general");
  EXPECT_EQ(added[0]["use_in_prompt"], true);
  EXPECT_EQ(added[0]["vocab_set"], "");
  // The four new words and Quillon.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 5);
  EXPECT_EQ(ok("add_spelled_words_to_dictionary", {{"words", json::array()}}), json::array());

  json many = json::array();
  // The letters a to y give 25 different words that would each be accepted, from "Wordax" to
  // "Wordyx". One call adds no more than 20 of them.
  for (int i = 0; i < 25; ++i) many.push_back("Word" + std::string(1, static_cast<char>('a' + i)) + "x");
  EXPECT_EQ(ok("add_spelled_words_to_dictionary", {{"words", many}}).size(), 20u);

  fail_writes_of_boom();
  // The message names the word that failed, and "Fresh", handled before it, is taken back.
  EXPECT_EQ(failed("add_spelled_words_to_dictionary", {{"words", {"Fresh", "boom"}}}),
            "Could not add boom to the dictionary: Query error: boom refused");
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term = 'Fresh'"), 0);
}

TEST_F(DictionaryCommandsTest, SpecialtyBoostMovesThePromptToTheChosenSpecialty) {
  // The prompt flags are mixed on purpose: one cardiology row has to be switched on, one is on
  // already, and the psychiatry row has to be switched off.
  json terms = json::array();
  for (const auto& [term, specialty, prompt] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"troponin", "cardiology", false},
                                                               {"stent", "cardiology", true},
                                                               {"sertraline", "psychiatry", true},
                                                               {"fever", "general", true},
                                                               {"echo", "cardiology", false}}) {
    json entry = batch_entry(term, "healthcare", json::array(), prompt);
    entry["specialty"] = specialty;
    terms.push_back(entry);
  }
  ok("batch_add_dictionary_terms", {{"terms", terms}});
  // An edited row is out of reach of the boost, so echo stays out of the prompt and out of the
  // count.
  exec("UPDATE dictionary SET user_modified = 1 WHERE term = 'echo'");
  auto in_prompt = [&] { return column("SELECT term FROM dictionary WHERE use_in_prompt = 1 ORDER BY term"); };

  EXPECT_EQ(ok("boost_specialty_terms", {{"specialty", "cardiology"}}), 2);  // unedited cardiology rows
  // sertraline lost its place to the chosen specialty, while fever stays because general terms are
  // left in the prompt.
  EXPECT_EQ(in_prompt(), (std::vector<std::string>{"fever", "stent", "troponin"}));
  EXPECT_EQ(text("SELECT value FROM fw_meta WHERE key = 'healthcare_specialty'"), "cardiology");

  // Choosing general boosts nothing, hence 0, but it still switches off the cardiology rows.
  EXPECT_EQ(ok("boost_specialty_terms", {{"specialty", "general"}}), 0);
  EXPECT_EQ(in_prompt(), std::vector<std::string>{"fever"});
  // A name that is no specialty (exact match only) would switch every boost off: refused, and
  // neither the prompt nor the stored choice moves.
  for (const std::string& unknown : {std::string("Cardiology"), std::string(), std::string(7 << 20, 'x')}) {
    // rfind with position 0 gives 0 only when the message starts with this text, so what follows
    // the prefix is left open.
    EXPECT_EQ(failed("boost_specialty_terms", {{"specialty", unknown}}).rfind("Unknown specialty: ", 0), 0u);
    EXPECT_EQ(in_prompt(), std::vector<std::string>{"fever"});
    EXPECT_EQ(text("SELECT value FROM fw_meta WHERE key = 'healthcare_specialty'"), "general");
  }
  ok("boost_specialty_terms", {{"specialty", "cardiology"}});
  EXPECT_EQ(ok("boost_specialty_terms", {{"specialty", "general"}}), 0);

  exec("CREATE TRIGGER no_meta BEFORE INSERT ON fw_meta BEGIN SELECT RAISE(ABORT, 'meta is read-only'); END;");
  // With the row gone, storing the choice has to insert, and the trigger refuses that.
  exec("DELETE FROM fw_meta");
  EXPECT_EQ(failed("boost_specialty_terms", {{"specialty", "psychiatry"}}),
            "Failed to boost specialty terms: Query error: meta is read-only");
  // psychiatry would have brought sertraline back, so its absence shows that the flags were
  // undone.
  EXPECT_EQ(in_prompt(), std::vector<std::string>{"fever"});  // rolled back with the stored choice
}

// Each of the three writes touches one row and must move the version by exactly 1. A command that
// also advanced it by itself would make a step of 2 and fail here.
TEST_F(DictionaryCommandsTest, SingleTermWritesAdvanceTheVersionThroughTheRowTriggers) {
  const std::int64_t start = version();
  const json added = ok("add_dictionary_term", term_args("adjuster"));
  EXPECT_EQ(version(), start + 1);
  auto edit = term_args("adjustor");
  edit["id"] = added["id"];
  ok("update_dictionary_term", edit);
  EXPECT_EQ(version(), start + 2);
  ok("delete_dictionary_term", {{"id", added["id"]}});
  EXPECT_EQ(version(), start + 3);
}

}  // namespace
}  // namespace ferrowhistle::commands
