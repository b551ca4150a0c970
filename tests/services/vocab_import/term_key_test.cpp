// One rule for "the same term": the review, the insert and the merge agree on a real dictionary, and
// every way a term comes in finds the stored one by it.
#include "services/vocab_import/term_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictionary_fixture.h"
#include "services/backup/restore_merge.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/learned_terms.h"
#include "services/dictionary/term_edits.h"
#include "services/dictionary/term_input.h"
#include "services/global_expander/global_expander.h"
#include "services/packs/pack_transfer.h"
#include "services/vocab_import/import_insert.h"
#include "services/vocab_import/import_review.h"
#include "services/vocab_import/term_merge.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::vocab_import {
namespace {

// One side of a comparison, kept as raw text so that all folding is left to same_term_key.
struct TermSide {
  std::string term, set, category;
};

// Compares keys only with each other and never looks at their text, so the form of a key may
// change as long as the same pairs stay equal. Each pair is judged twice, without and with the
// category, and a pair that differs without the category must differ with it too.
TEST(SameTermKeyTest, FoldsSpaceAndCaseKeepsSetsAndCategoriesApart) {
  struct Case {
    TermSide stored, candidate;
    bool same_term, same_with_category;
  };
  const Case cases[] = {
      {{"Claim  Number", "", "general"}, {" claim number ", "", "general"}, true, true},  // inner spaces, case
      {{"Claim\tNumber", "", "general"}, {"claim number", "", "general"}, true, true},
      {{"Éclair", "", "general"}, {"ÉCLAIR", "", "general"}, true, true},  // beyond ASCII
      {{"stent", "", "medical"}, {"Stent", "", " MEDICAL "}, true, true},
      {{"stent", "", "medical"}, {"stent", "", "healthcare"}, true, true},      // the older name
      {{"stent", "", "Healthcare"}, {"stent", "", "healthcare"}, true, false},  // case of a category counts
      {{"laches", "", "legal"}, {"laches", "", "general"}, true, false},
      {{"subrogation", "Claims", "general"}, {"subrogation", " CLAIMS ", "general"}, true, true},
      {{"subrogation", "Équipe", "general"}, {"subrogation", "équipe", "general"}, false, false},  // two sets
      {{"subrogation", "Claims", "general"}, {"subrogation", "", "general"}, false, false},
      {{"claim number", "", "general"}, {"claimnumber", "", "general"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.term + " | " + c.candidate.term + " | " + c.candidate.set + " | " + c.candidate.category);
    // The key of term and set alone: "laches" in legal and in general are one term here.
    EXPECT_EQ(same_term_key(c.stored.term, c.stored.set) == same_term_key(c.candidate.term, c.candidate.set),
              c.same_term);
    // With the category in the key, "laches" in legal and in general part, while "medical" and
    // "healthcare" still give equal keys.
    EXPECT_EQ(same_term_key(c.stored.term, c.stored.set, c.stored.category) ==
                  same_term_key(c.candidate.term, c.candidate.set, c.candidate.category),
              c.same_with_category);
  }
}

// Gives each candidate the one alternative "x", so a merge has something to add the first time it
// meets a stored row and nothing the second time. The counts expected of the merge rest on this.
database::DictionaryTerm same_term_candidate(std::string term, std::string category, std::string set) {
  auto made = dictionary::new_dictionary_term(std::move(term), {"x"}, std::move(category), true);
  made.vocab_set = std::move(set);
  return made;
}

// A set of nullopt means the row names none itself, unlike an empty one. The category is given in
// each call, which is why the tests may dereference it without a check.
ImportRow same_term_row(std::string term, std::string category, std::optional<std::string> set = std::nullopt) {
  ImportRow row;
  row.term = std::move(term);
  row.category = std::move(category);
  row.vocab_set = std::move(set);
  return row;
}

// Starts each test with two stored rows, "Claim  Number" in the set Claims and "Stent" in no named
// set, and offers a review of import rows to compare with what a storing routine then reports.
class SameTermTest : public dictionary::testing::DatabaseTest {
 protected:
  // The base set-up runs first, since the rows and the set below go into the fixture's database.
  void SetUp() override {
    DatabaseTest::SetUp();
    add("a", "Claim  Number", "[]", "general", "Claims");
    add("b", "Stent", "[]", "medical");
    add_set("Claims", true);
  }

  // What the review shows for `rows`, counted as the storing routines count.
  struct ShownCounts {
    std::uint64_t fresh = 0, known = 0;
    friend bool operator==(const ShownCounts&, const ShownCounts&) = default;
  };
  // Loads the dictionary as it is now and classifies the rows against it, so it has to run before
  // the same rows are stored. by_category is false where the insert is compared and true where the
  // merge is. A snapshot that fails to load fails the test and is replaced by an empty one, so the
  // count still runs.
  ShownCounts review(const std::vector<ImportRow>& rows, std::string_view set, bool by_category) {
    auto snapshot = load_import_snapshot(db());
    EXPECT_TRUE(snapshot.has_value()) << snapshot.error();
    ShownCounts counts;
    for (const ClassifiedRow& row :
         classify_import_rows(rows, set, snapshot.value_or(ImportDictionarySnapshot{}), by_category)) {
      // Any status but New counts as known, so a row that repeats an earlier row of the list falls
      // together with one already stored.
      ++(row.status == ImportRowStatus::New ? counts.fresh : counts.known);
    }
    return counts;
  }
};

// "claim number" and "CLAIM   NUMBER" both fold to the stored "Claim  Number", the second in spite
// of its legal category, and "claim numbers" is new: 1 fresh, 2 known.
TEST_F(SameTermTest, TheReviewCountsWhatTheInsertStores) {
  const std::vector<ImportRow> rows = {same_term_row("claim number", "general"),
                                       same_term_row("CLAIM   NUMBER", "legal"),
                                       same_term_row("claim numbers", "general")};
  // Reviewed before the insert; afterwards "claim numbers" would be found stored and counted as
  // known. The set is written " claims " here and "claims" for the insert, and both must find
  // Claims.
  const ShownCounts shown = review(rows, " claims ", false);
  std::vector<database::DictionaryTerm> candidates;
  for (const ImportRow& row : rows) candidates.push_back(same_term_candidate(row.term, *row.category, "claims"));
  auto stored = insert_import_rows(db(), candidates);
  ASSERT_TRUE(stored.has_value()) << stored.error().display();
  // Pins the review to fixed numbers first, so that the next comparison cannot pass on two counts
  // that are wrong in the same way.
  EXPECT_EQ(shown, (ShownCounts{.fresh = 1, .known = 2}));
  EXPECT_EQ((ShownCounts{.fresh = stored->added, .known = stored->already}), shown);
}

// With the category in the key, "stent" in general is the one new row. " stent " in Medical and
// "STENT" in healthcare both have the key of the stored medical "Stent", and "claim number" finds
// its row in Claims.
TEST_F(SameTermTest, TheReviewOfTheOwnExportCountsWhatTheMergeStores) {
  const std::vector<ImportRow> rows = {same_term_row("claim number", "general", "CLAIMS"),
                                       same_term_row(" stent ", "Medical"), same_term_row("stent", "general"),
                                       same_term_row("STENT", "healthcare")};
  const ShownCounts shown = review(rows, "", true);
  std::vector<database::DictionaryTerm> candidates;
  for (const ImportRow& row : rows)
    candidates.push_back(same_term_candidate(row.term, *row.category, row.vocab_set.value_or("")));
  auto merged = merge_terms_into_dictionary(db(), candidates);
  ASSERT_TRUE(merged.has_value()) << merged.error().display();
  // The last stent is the key of the one before it: shown as a repeat, merged with nothing new.
  EXPECT_EQ(shown, (ShownCounts{.fresh = 1, .known = 3}));
  // The 3 known rows split into 2 merged, where "Claim  Number" and "Stent" each gain "x", and 1
  // unchanged, because "STENT" finds "x" already there.
  EXPECT_EQ(*merged, (TermMergeCounts{.added = 1, .merged = 2, .unchanged = 1, .invalid = 0}));
}

// Offers one helper for each way a term can enter the dictionary, all taking just the term so that
// a test can loop over them. The helpers check at most that the way itself worked; whether a row
// was stored is for the caller to count.
class EachWayInTest : public dictionary::testing::DatabaseTest {
 protected:
  // A refusal is a valid outcome here, but only as a duplicate; any other error fails the test.
  void add_by_hand(const std::string& term) {
    auto added = dictionary::add_dictionary_term(
        state_->db, {.term = term, .alternatives = {}, .category = "general", .vocab_set = std::nullopt});
    if (!added) {
      EXPECT_EQ(added.error(), dictionary::kDuplicateTermMessage);
    }
  }
  // A term that is already stored is no error for the insert, which still returns its counts.
  void import_word_list(const std::string& term) {
    auto stored = insert_import_rows(db(), std::vector{same_term_candidate(term, "general", "")});
    EXPECT_TRUE(stored.has_value()) << stored.error().display();
  }
  void merge(const std::string& term) {
    auto merged = merge_terms_into_dictionary(db(), std::vector{same_term_candidate(term, "general", "")});
    EXPECT_TRUE(merged.has_value()) << merged.error().display();
  }
  // Writes the correction straight into the table with its count already at 3. The term goes
  // between single quotes as it is, so the terms used here must hold no apostrophe.
  void learn(const std::string& term) {
    // A name corrected three times is learned as a term of its own.
    exec(
        fmt::format("INSERT INTO correction_candidates (original, corrected, occurrence_count, created_at, updated_at) "
                    "VALUES ('zylorecks plas', '{}', 3, '2024-05-01 10:00:00', '2024-05-01 10:00:00')",
                    term));
    auto learned = dictionary::apply_learned_targets(db());
    EXPECT_TRUE(learned.has_value()) << learned.error().display();
  }
  void restore_backup(const std::string& term) {
    // A learned row the user edited is restored as it is unless the same term is stored.
    database::BackupUserData data;
    // The restored row has an id of its own, so it can be matched with the stored row by its term
    // only.
    data.dictionary = {dictionary::testing::row("learned-restored", term)};
    data.dictionary.front().user_modified = true;
    auto restored = backup::restore_user_data(db(), data);
    EXPECT_TRUE(restored.has_value()) << restored.error();
  }
  // Writes a pack with a single term, previews it and hands the preview's hash on to the import,
  // so the file must stay the same between the two calls. The pack puts the term in the set
  // "Shared" while the stored row is added without naming a set, and the same term must still end
  // as one row.
  void import_pack(const std::string& term) {
    const auto path = temp_.path() / "team.fwpack";
    // The stream is a temporary that closes at the end of this statement, so the whole file is
    // written before the preview opens it.
    std::ofstream(path, std::ios::binary)
        << nlohmann::json{{"format", "ferrowhistle-pack"},
                          {"version", 1},
                          {"id", "team-1"},
                          {"name", "Team"},
                          {"edition", "legal"},
                          {"created_at", "c"},
                          {"sets", {{{"name", "Shared"}, {"terms", {{{"term", term}}}}}}}}
               .dump();
    auto preview = packs::preview_pack(state_->db, path);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    (void)packs::import_pack(state_->db, state_->engine, shell_, expander_, path, (*preview)["hash"].get<std::string>(),
                             true);
  }

  platform::MemoryShell shell_;
  global_expander::GlobalExpander expander_;
};

// The sentence an edit was refused with, empty when it was stored.
std::string refusal_of(const std::expected<void, std::string>& edited) {
  return edited ? std::string() : edited.error();
}

// Shared by the test that brings a term in and the test that edits a row into it. same tells
// whether incoming must be taken for stored.
struct WayInCase {
  std::string stored, incoming;
  bool same;
};
// "XylorexPlus" is the only pair expected to differ. Without it, a way in that stores nothing at
// all would pass.
const WayInCase kWayInCases[] = {
    {"Xylorex  Plus", "xylorex plus", true},      // inner spaces, case
    {"Xylorex Plus", "  XYLOREX   PLUS ", true},  // ends
    {"Éclair Xylorex", "ÉCLAIR XYLOREX", true},   // beyond ASCII
    {"Xylorex Plus", "Xylorex Plus", true},      {"Xylorex Plus", "XylorexPlus", false},
};

TEST_F(EachWayInTest, ATermStoredOnceIsFoundWhicheverWayItComesAgain) {
  const auto& cases = kWayInCases;
  // std::function gives the lambdas one common type, so they fit in one table beside the name
  // shown when a case fails.
  const std::pair<std::string_view, std::function<void(const std::string&)>> ways[] = {
      {"by hand", [this](const std::string& term) { add_by_hand(term); }},
      {"word list", [this](const std::string& term) { import_word_list(term); }},
      {"merge", [this](const std::string& term) { merge(term); }},
      {"learning", [this](const std::string& term) { learn(term); }},
      {"pack", [this](const std::string& term) { import_pack(term); }},
      {"backup", [this](const std::string& term) { restore_backup(term); }},
  };
  for (const auto& [way, bring] : ways) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}: {:?} beside {:?}", way, c.incoming, c.stored));
      // Learning and packs write to other tables than the dictionary, so all of them are emptied;
      // otherwise a correction left by one case would still be there when the next one learns.
      exec(
          "DELETE FROM dictionary; DELETE FROM correction_candidates; DELETE FROM vocab_packs; "
          "DELETE FROM vocab_sets;");
      add("stored", c.stored);
      bring(c.incoming);
      // The row added above is always one of them; a different term makes it two.
      EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), c.same ? 1 : 2);
      // The count of one would also hold if the incoming row had replaced the stored one. The id
      // shows that the first row stayed.
      EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE id = 'stored'"), 1);
    }
  }
}

// An edit is one more way in: a row edited into the term another row of its set holds is refused
// with the sentence an add gives, and keeps what it held.
TEST_F(EachWayInTest, AnEditIntoAStoredTermIsRefusedAndLosesNothing) {
  for (const WayInCase& c : kWayInCases) {
    SCOPED_TRACE(fmt::format("{:?} edited beside {:?}", c.incoming, c.stored));
    exec("DELETE FROM dictionary");
    add("stored", c.stored);
    // Has an alternative unlike the one the edit sends, so a refused edit that wrote only part of
    // the row would show.
    add("edited", "Zylorecks Draft", R"(["zylo draft"])");
    const auto edited = dictionary::update_dictionary_term(
        state_->db, "edited",
        {.term = c.incoming, .alternatives = {"zylo"}, .category = "general", .vocab_set = std::nullopt});
    auto row = dictionary::find_dictionary_term(db(), "edited");
    // The outer value says the query ran, the inner one that the row exists. Both are dereferenced
    // below, so the test stops here if either is missing.
    ASSERT_TRUE(row.has_value() && row->has_value());
    if (c.same) {
      EXPECT_EQ(refusal_of(edited), dictionary::kDuplicateTermMessage);
      EXPECT_EQ((*row)->term, "Zylorecks Draft");
      EXPECT_EQ((*row)->alternatives, std::vector<std::string>{"zylo draft"});
      EXPECT_FALSE((*row)->user_modified);
    } else {
      EXPECT_TRUE(edited.has_value()) << refusal_of(edited);
      // Only "XylorexPlus" comes here. It has no spaces at its ends, so the stored term equals the
      // typed one; a different term with such spaces would be stored without them.
      EXPECT_EQ((*row)->term, c.incoming);
    }
    auto stored = dictionary::find_dictionary_term(db(), "stored");
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ((*stored)->term, c.stored);
  }
}

// What makes an edit a repeat is another row of the set the row ends in; a row whose term keeps its
// key in the same set stays editable, even beside a twin stored before keys folded inner spaces.
TEST_F(EachWayInTest, AnEditIsJudgedAgainstTheOtherRowsOfTheSetItEndsIn) {
  // id names which of the four rows added below is edited. The set " " moves team-row out of Team
  // to the rows without a named set, where "mine" already holds its new term.
  const struct {
    std::string_view what, id, term;
    std::optional<std::string> set;
    bool refused;
  } cases[] = {
      {"its own term in other letters", "mine", "XYLOREX  PLUS", std::nullopt, false},
      {"the term of a row in another set", "mine", "zylorecks draft", std::nullopt, false},
      {"moved into the set that holds it", "mine", "Zylorecks DRAFT", "team", true},
      {"moved with its own term into a set without it", "mine", "Xylorex Plus", "Team", false},
      {"moved out of a set into one that holds it", "team-row", "xylorex plus", " ", true},
      {"a twin kept as it is", "twin", "Quorvane  Gel", std::nullopt, false},
      {"a twin given the other twin's spelling", "twin", "quorvane gel", std::nullopt, false},
      {"a twin made a third term's", "twin", "Xylorex Plus", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM dictionary; DELETE FROM vocab_sets;");
    add_set("Team", true);
    add("mine", "Xylorex Plus");
    add("team-row", "Zylorecks Draft", "[]", "general", "Team");
    // This row and the next share one key, "quorvane gel", in the same set. add stores both, which
    // the add by hand would refuse, and so makes the twins that the last three cases edit.
    add("twin", "Quorvane  Gel");
    add("twin-2", "quorvane gel");
    const auto edited = dictionary::update_dictionary_term(
        state_->db, c.id,
        {.term = std::string(c.term), .alternatives = {"x"}, .category = "general", .vocab_set = c.set});
    EXPECT_EQ(refusal_of(edited), c.refused ? dictionary::kDuplicateTermMessage : "");
    // The edit marks the row as user modified, so this counts whether it was written: 1 for an
    // accepted edit, 0 for a refused one, which must leave the mark alone too.
    EXPECT_EQ(number(fmt::format("SELECT COUNT(*) FROM dictionary WHERE id = '{}' AND user_modified = 1", c.id)),
              c.refused ? 0 : 1);
  }
}

// A term typed by hand, added or edited, is stored as its key reads it: without the white space at
// its ends. The add answers it so, and the page shows that answer.
TEST_F(EachWayInTest, ATermTypedByHandIsStoredWithoutItsEndSpaces) {
  // The ideographic space U+3000 takes three bytes in UTF-8, so the trimming has to go by
  // characters and not by ASCII white space alone.
  const struct {
    std::string typed, stored;
  } cases[] = {
      {"  Xylorex Plus ", "Xylorex Plus"},
      {"\tXylorex  Plus\n", "Xylorex  Plus"},            // inner white space is the user's
      {"\u3000Éclair Xylorex\u3000", "Éclair Xylorex"},  // ideographic spaces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{:?}", c.typed));
    exec("DELETE FROM dictionary");
    auto added = dictionary::add_dictionary_term(
        state_->db, {.term = c.typed, .alternatives = {}, .category = "general", .vocab_set = std::nullopt});
    ASSERT_TRUE(added.has_value()) << added.error();
    // The answer and the stored row are checked apart, since either could be trimmed without the
    // other.
    EXPECT_EQ(added->term, c.stored);
    auto stored = dictionary::find_dictionary_term(db(), added->id);
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ((*stored)->term, c.stored);

    // The row just added holds the very term the edit is about to use and would make that edit a
    // refused repeat.
    exec("DELETE FROM dictionary");
    add("edited", "Zylorecks Draft");
    auto edited = dictionary::update_dictionary_term(
        state_->db, "edited", {.term = c.typed, .alternatives = {}, .category = "general", .vocab_set = std::nullopt});
    ASSERT_TRUE(edited.has_value()) << edited.error();
    stored = dictionary::find_dictionary_term(db(), "edited");
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ((*stored)->term, c.stored);
  }
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
