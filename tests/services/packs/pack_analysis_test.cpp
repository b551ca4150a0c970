// The clash analysis on a fixture database: each reason once, the set naming rules and the caps.
#include <gtest/gtest.h>

#include "services/packs/pack_analysis.h"
#include "support/database_fixture.h"

namespace ferrowhistle::packs {
namespace {

using database::testing::exec;

// The category "general" and the use_in_prompt flag stay fixed, so a test varies only the text and
// the alternatives.
PackTerm term(std::string text, std::vector<std::string> alternatives = {}) {
  return {std::move(text), std::move(alternatives), "general", true};
}

// Sets case_sensitive to true, yet "/A" is still expected to clash with "/a" below: trigger
// clashes ignore case whatever this flag says.
PackShortcut shortcut(std::string trigger, std::string expansion, std::string spoken_name = "") {
  return {std::move(trigger), std::move(expansion), "general", true, std::move(spoken_name)};
}

// Each test gets its own folder and database, so rows that one test adds cannot reach another.
class PackAnalysisTest : public ::testing::Test {
 protected:
  // The seed gives each kind of local clash something to hit: two terms with one alternative each,
  // one set name, and one shortcut with a spoken name.
  PackAnalysisTest() : db_(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")) {
    exec(*db_,
         "INSERT INTO dictionary (id, term, alternatives, created_at) VALUES "
         "('u1', 'Stent', '[\"stint\"]', 'now'), ('u2', 'Angina', '[\"anjina\"]', 'now');"
         "INSERT INTO vocab_sets (name, active, created_at) VALUES ('Cardiology', 1, 'now');"
         "INSERT INTO expander_snippets (id, trigger, expansion, created_at, spoken_name) VALUES "
         "('s1', '/sig', 'Regards', 'now', 'signature');");
  }

  // Takes the snapshot anew on each call, so a test must insert its extra rows before calling
  // this.
  PackAnalysis analyse(const PackFile& pack) {
    auto local = snapshot_local_vocabulary(*db_, std::nullopt);
    EXPECT_TRUE(local);
    return analyse_pack_clashes(pack, *local);
  }

  // Declared before db_ because members are built in order and destroyed in reverse: the folder
  // exists when the database opens and outlives it.
  database::testing::TempFolder temp_;
  std::unique_ptr<database::Database> db_;
};

// Of the eleven terms, eight clash, the blank one is invalid, and "echo" and "thrill" stay. Of the
// eight shortcuts, five clash, "bad trigger" is invalid, and "/a" and "/s2" stay.
TEST_F(PackAnalysisTest, EachClashReason) {
  PackFile pack;
  pack.name = "Team";
  pack.sets = {
      {"Words",
       {term("echo"), term("Echo"), term("STENT"), term("Stint"), term("murmur", {"angina"}), term("bruit", {"anjina"}),
        term("thrill", {"trill"}), term("lub", {"trill"}), term("trill"), term("heave", {"echo"}), term("   ")}}};
  pack.shortcuts = {shortcut("/a", "A"),
                    shortcut("/A", "A again"),
                    shortcut("/SIG", "x"),
                    shortcut("/clip", "%CLIPBOARD% here"),
                    shortcut("/s1", "x", "Signature"),
                    shortcut("/s2", "x", "insert team"),
                    shortcut("/s3", "x", "team"),
                    shortcut("bad trigger", "x")};
  const auto analysis = analyse(pack);
  // The whole vector is compared, so order counts: terms before shortcuts, each in pack order.
  // "heave" clashes with "echo", which only the pack holds, and still gets the sentence about the
  // dictionary.
  const std::vector<PackClash> expected = {
      {"term", "Echo", "Listed twice in the pack"},
      {"term", "STENT", "Already in your dictionary"},
      {"term", "Stint", "Your dictionary already changes it to Stent"},
      {"term", "murmur", "\"angina\" is a term in your dictionary"},
      {"term", "bruit", "\"anjina\" already changes to Angina"},
      {"term", "lub", "\"trill\" also changes to thrill in the pack"},
      {"term", "trill", "The pack also changes it to thrill"},
      {"term", "heave", "\"echo\" is a term in your dictionary"},
      {"shortcut", "/A", "Listed twice in the pack"},
      {"shortcut", "/SIG", "You already have a shortcut with this trigger"},
      {"shortcut", "/clip", "Inserts your clipboard, so it is not imported from a pack"},
      {"shortcut", "/s1", "The spoken name \"Signature\" is already used by /sig"},
      {"shortcut", "/s3", "The spoken name \"team\" is listed twice in the pack"},
  };
  EXPECT_EQ(analysis.clashes, expected);
  EXPECT_EQ(analysis.invalid, 2u);
  ASSERT_EQ(analysis.sets.size(), 1u);
  ASSERT_EQ(analysis.sets[0].terms.size(), 2u);
  EXPECT_EQ(analysis.sets[0].terms[1], (PackTerm{"thrill", {"trill"}, "general", true}));
  ASSERT_EQ(analysis.shortcuts.size(), 2u);
  // "insert team" is stored as "team", which is why the later "/s3" with the plain name "team"
  // clashes.
  EXPECT_EQ(analysis.shortcuts[1].spoken_name, "team");
}

// "CARDIOLOGY" is taken locally, and so is "cardiology (team)", because names compare without
// case; the next candidate is "CARDIOLOGY (Team) 2". The second "cardiology" set joins the first,
// giving the terms a and b.
TEST_F(PackAnalysisTest, SetNamesAvoidLocalNamesAndMergeByKey) {
  exec(*db_, "INSERT INTO vocab_sets (name, active, created_at) VALUES ('cardiology (team)', 1, 'now')");
  PackFile pack;
  pack.name = "Team";
  pack.sets = {{"CARDIOLOGY", {term("a")}},
               {"cardiology", {term("b"), term("A")}},
               {"\x07", {term("c")}},
               {"Clashing", {term("stent")}},
               {"Free", {term("d", {"x", "X", "d", "y", "stent"})}}};
  const auto analysis = analyse(pack);
  // "Clashing" and "Free" lose their only terms and so are left out, leaving two sets.
  ASSERT_EQ(analysis.sets.size(), 2u);
  EXPECT_EQ(analysis.sets[0].pack_name, "CARDIOLOGY");
  EXPECT_EQ(analysis.sets[0].local_name, "CARDIOLOGY (Team) 2");
  EXPECT_EQ(analysis.sets[0].terms.size(), 2u);
  EXPECT_EQ(analysis.sets[1].local_name, "Team");  // a refused set name takes the pack's name
  // The three clashes are "A", "stent" and "d". One clashing alternative drops the whole term "d",
  // while its repeated "X" and its own text "d" raise no clash.
  ASSERT_EQ(analysis.clashes.size(), 3u);
  EXPECT_EQ(analysis.clashes[0].reason, "Listed twice in the pack");
  EXPECT_EQ(analysis.clashes[2].reason, "\"stent\" is a term in your dictionary");
}

TEST_F(PackAnalysisTest, LongSetNamesStayWithinSixtyCharacters) {
  const std::string long_name(58, 's');
  exec(*db_, "INSERT INTO vocab_sets (name, active, created_at) VALUES ('" + long_name + "', 1, 'now')");
  PackFile pack;
  pack.name = "Team";
  pack.sets = {{long_name, {term("a")}}, {long_name + "X", {term("b")}}};
  // Cut to 60 characters, the 58 letters plus " (Team)" end in " (", and this row already takes
  // that name. The number must then fit within the limit too: 58 + 2 = 60.
  exec(*db_, "INSERT INTO vocab_sets (name, active, created_at) VALUES ('" + long_name + " (', 1, 'now')");
  const auto analysis = analyse(pack);
  ASSERT_EQ(analysis.sets.size(), 2u);
  EXPECT_EQ(analysis.sets[0].local_name, long_name.substr(0, 58) + " 2");
}

TEST_F(PackAnalysisTest, OnlyTheFirstTwentyAlternativesCount) {
  PackTerm word = term("word");
  for (int index = 0; index < 25; ++index) word.alternatives.push_back("alt" + std::to_string(index));
  word.alternatives[21] = "stent";  // beyond the twentieth: never looked at
  PackFile pack;
  pack.name = "Team";
  pack.sets = {{"S", {word}}};
  const auto analysis = analyse(pack);
  // Had "stent" been examined, it would have clashed and taken the only term and its set with it,
  // so one remaining set proves it was not.
  ASSERT_EQ(analysis.sets.size(), 1u);
  EXPECT_EQ(analysis.sets[0].terms[0].alternatives.size(), 20u);
}

// A tab counts as white space and is collapsed, but another control character refuses the whole
// text. The limit is 120 characters, and text that is blank after trimming gives nullopt rather
// than an empty string.
TEST(CleanPackText, CollapsesAndRefuses) {
  EXPECT_EQ(clean_pack_text("  a \t b "), "a b");
  EXPECT_EQ(clean_pack_text(" "), std::nullopt);
  EXPECT_EQ(clean_pack_text(std::string(121, 'a')), std::nullopt);
  EXPECT_EQ(clean_pack_text(std::string(120, 'a'))->size(), 120u);
  EXPECT_EQ(clean_pack_text("a\x01"), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::packs
