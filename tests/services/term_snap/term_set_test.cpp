// The clean-up area's side of the term index: what the builder puts in it, and the loader that
// reads a real database and keeps one index per dictionary state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "services/cleanup/term_set.h"
#include "services/database/meta.h"
#include "services/dictionary/dictionary_state.h"
#include "services/storage/open_database.h"
#include "services/term_snap/dictionary_index_cache.h"
#include "snap_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::cleanup {
namespace {

using namespace term_snap;
using Connection = DatabaseSlot::element_type;

using term_snap::testing::fixture_sources;
using term_snap::testing::term_row;

// Follows a few rows into the index's separate collections. Words of terms can become snap targets
// or merely known words, while words of alternatives are kept apart from both and whole
// alternatives map to the term they stand for.
TEST(BuildTermSnapIndex, WordsSpellingsAndKnownWords) {
  const std::vector<database::DictionaryTerm> rows{
      term_row("McBurney point", "general", {"mac burney"}),
      term_row("Aspirin regimen", "general", {"asprin"}),
      term_row("MCBURNEY sign"),  // the first spelling of a word wins
      term_row("don't stop"),
  };
  const auto index = build_term_snap_index(rows, fixture_sources());
  EXPECT_EQ(index->term_words.at("mcburney"), "McBurney");
  // "Aspirin" loses its leading capital here, while "McBurney" with its inner capital keeps its
  // spelling.
  EXPECT_EQ(index->term_words.at("aspirin"), "aspirin");
  EXPECT_EQ(index->term_words.at("regimen"), "regimen");
  EXPECT_FALSE(index->term_words.contains("point"));  // five letters: known, never a snap target
  EXPECT_TRUE(index->known_term_words.contains("point"));
  // The index splits at the apostrophe, so "don't" is known as "don" and "t". The dictionary term
  // set in the next test keeps such a word whole.
  EXPECT_TRUE(index->known_term_words.contains("don"));
  EXPECT_TRUE(index->known_term_words.contains("t"));
  // A misspelling listed as an alternative must not count as a known term word; it appears only in
  // the wider set checked next.
  EXPECT_FALSE(index->known_term_words.contains("asprin"));
  EXPECT_TRUE(index->term_and_alternative_words.contains("asprin"));
  EXPECT_TRUE(index->term_and_alternative_words.contains("mac"));
  EXPECT_EQ(index->alternative_phrases.at("mac burney"), "McBurney point");
  EXPECT_EQ(index->user_pairs, (text::TextPairSet{{"mac burney", "McBurney point"}, {"asprin", "Aspirin regimen"}}));
  EXPECT_EQ(index->pair_decisions.size(), 0U);
  EXPECT_EQ(index->term_words_by_length.at(8), (std::vector<std::string>{"mcburney"}));
  // Words are grouped by letter count, and both of these have seven letters.
  EXPECT_EQ(index->term_words_by_length.at(7), (std::vector<std::string>{"aspirin", "regimen"}));
  // The plain builder sets up neither the drug guard nor preferred words; make_term_snap_index
  // adds them for the healthcare edition.
  EXPECT_FALSE(index->drug_guard);
  EXPECT_FALSE(index->preferred_terms);
}

TEST(DictionaryTermSet, UnicodeWordsWithApostrophes) {
  // Letters outside ASCII are lower-cased too, as É shows, and a word may start with a digit or be
  // a single letter. The alternative in the second row must leave no trace in the set.
  const std::vector<database::DictionaryTerm> rows{term_row("Don't Straße-ÉCOLE 3rd"),
                                                   term_row("x", "general", {"Ignored"})};
  const auto set = build_dictionary_term_set(rows);
  EXPECT_EQ(set, (vocabulary::WordSet{"don't", "straße", "école", "3rd", "x"}));
}

TEST(MakeTermSnapIndex, OtherEditionsGiveOnlyTheirUserAlternatives) {
  const std::vector<database::DictionaryTerm> rows{
      term_row("subrogation", "insurance", {"sub rogation"}),
      term_row("indemnitor", "general"),
      term_row("mandamus writ", "Legal", {"man damus"}),
      term_row("tortfeasor", "legal", {"tort feezer"}, "legal-00000000000000aa"),  // preloaded
      term_row("estoppel", "legal", {"es topple", "estople"}, "legal-00000000000000bb"),
  };
  auto modified = rows;
  // Turns the last row into a preloaded term that the user has edited, so that its alternatives
  // have to be sorted into the user's and the program's.
  modified[4].user_modified = true;
  TermIndexSources sources = fixture_sources();
  // Supplies the alternatives that the program itself ships, by term id. Of the two on the edited
  // row, "estople" is found here and left out, so only "es topple" counts as the user's.
  sources.preloaded_alternatives = [](std::string_view category) {
    AlternativesById known;
    if (category == "legal") known["legal-00000000000000bb"] = {"estople"};
    return known;
  };
  const auto index = make_term_snap_index(modified, "insurance", "", sources);
  // Terms in the edition's own category and in "general" both supply words.
  EXPECT_TRUE(index->term_words.contains("subrogation"));
  EXPECT_TRUE(index->term_words.contains("indemnitor"));
  // Terms of another edition supply no words. "mandamus writ" still passes on its alternative
  // below, because its id is not that of a preloaded row.
  EXPECT_FALSE(index->term_words.contains("mandamus"));
  EXPECT_FALSE(index->known_term_words.contains("estoppel"));
  EXPECT_EQ(index->alternative_phrases.at("sub rogation"), "subrogation");
  EXPECT_EQ(index->alternative_phrases.at("man damus"), "mandamus writ");
  EXPECT_FALSE(index->alternative_phrases.contains("tort feezer"));  // unmodified preloaded
  EXPECT_EQ(index->alternative_phrases.at("es topple"), "estoppel");
  EXPECT_FALSE(index->alternative_phrases.contains("estople"));  // the program applies it itself
  EXPECT_EQ(
      index->user_pairs,
      (text::TextPairSet{{"sub rogation", "subrogation"}, {"man damus", "mandamus writ"}, {"es topple", "estoppel"}}));
}

// The phrase map keeps the first term of an alternative; the pair set keeps every pair, so that
// a correction to the second term is still recognised as the user's own.
TEST(MakeTermSnapIndex, OneAlternativeOfTwoTerms) {
  // The alternatives differ only in case, so both rows arrive at the key "kel vanor".
  const std::vector<database::DictionaryTerm> rows{
      term_row("Kelvanur", "general", {"KEL VANOR"}),
      term_row("Kelvanore", "general", {"kel vanor"}),
  };
  const auto index = make_term_snap_index(rows, "insurance", "", fixture_sources());
  EXPECT_EQ(index->alternative_phrases.size(), 1U);
  EXPECT_EQ(index->alternative_phrases.at("kel vanor"), "Kelvanur");
  EXPECT_EQ(index->user_pairs, (text::TextPairSet{{"kel vanor", "Kelvanur"}, {"kel vanor", "Kelvanore"}}));
}

TEST(EmbeddedPreloadedAlternatives, AnUnreadableDictionaryIsLogged) {
  ferrowhistle::testing::LogCapture log;
  // A category without a preloaded dictionary gives an empty map and one log line instead of
  // stopping the caller. The later call for "legal" shows that the failure does not affect other
  // categories.
  EXPECT_TRUE(embedded_preloaded_alternatives("general").empty());
  EXPECT_EQ(log.count(spdlog::level::err, "Term index: Unknown preloaded dictionary category: general"), 1);
  EXPECT_FALSE(embedded_preloaded_alternatives("legal").empty());
}

TEST(MakeTermSnapIndex, HealthcareSpecialty) {
  const std::vector<database::DictionaryTerm> rows{term_row("kelvanur")};
  // The edition is matched without regard to case, and "General" selects no specialty.
  const auto general = make_term_snap_index(rows, "Healthcare", "General", fixture_sources());
  EXPECT_TRUE(general->drug_guard);
  EXPECT_FALSE(general->preferred_terms);
  // Specialty keys are looked up exactly.
  EXPECT_FALSE(make_term_snap_index(rows, "healthcare", "Cardiology", fixture_sources())->preferred_terms);
  // Core terms without a word of six letters give no preferred words.
  EXPECT_FALSE(make_term_snap_index(rows, "healthcare", "shortonly", fixture_sources())->preferred_terms);
  const auto cardiology = make_term_snap_index(rows, "healthcare", "cardiology", fixture_sources());
  ASSERT_TRUE(cardiology->preferred_terms);
  EXPECT_EQ(cardiology->preferred_terms->size(), 3U);  // zorvalin, ejection, fraction
  EXPECT_EQ(cardiology->preferred_terms->at("ejection"), "ejection");
  // The specialty lists "zorvalin" first, yet it comes last here: words within one length group
  // are sorted. The phrase "Ejection fraction" supplies two separate words.
  EXPECT_EQ(cardiology->preferred_words_by_length.at(8),
            (std::vector<std::string>{"ejection", "fraction", "zorvalin"}));
  // Outside healthcare the drug guard stays off even when a specialty is passed.
  EXPECT_FALSE(make_term_snap_index(rows, "insurance", "cardiology", fixture_sources())->drug_guard);
}

// Gives each test a real database file in its own folder and two independent caches, one for
// indexes and one for term sets, that read through the same slot.
class TermIndexLoader : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use slot_ without
  // checking it.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    auto db = storage::open_database(folder_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db) << db.error().display();
    slot_ = std::make_shared<Connection>(std::move(*db));
  }
  // Gives up the fixture's hold on the slot while the folder with the database file still exists.
  void TearDown() override { slot_.reset(); }
  // Holds the slot's lock until it returns. Tests that lock the slot themselves do so in an inner
  // block, which has to end before this is called.
  void exec(const std::string& sql) {
    auto db = slot_->lock();
    auto status = (*db)->execute(sql);
    ASSERT_TRUE(status) << status.error().display();
  }
  // Stores a row whose one alternative is "alt " plus the term, written as a JSON array. The
  // arguments go into the SQL text as they are, so they must not contain quote marks. An empty
  // vocab_set leaves the row outside any set, and such a row is always loaded as active.
  void add_term(const std::string& id, const std::string& term, const std::string& category,
                const std::string& vocab_set = "") {
    exec(
        "INSERT INTO dictionary (id, term, alternatives, category, created_at, vocab_set) "
        "VALUES ('" +
        id + "', '" + term + "', '[\"alt " + term + "\"]', '" + category + "', '2024-01-01T00:00:00+00:00', '" +
        vocab_set + "')");
  }

  test::TempFolder folder_;
  DatabaseSlot slot_;
  term_snap::TermIndexCache index_cache_;
  TermSetCache term_set_;
};

TEST_F(TermIndexLoader, SharesOneIndexUntilTheDictionaryChanges) {
  add_term("a", "kelvanur", "general");
  const auto sources = fixture_sources();
  const auto first = index_cache_.load(slot_, "insurance", sources);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->term_words.contains("kelvanur"));
  // Compares pointers, not contents: the same object must come back while nothing has changed.
  EXPECT_EQ(index_cache_.load(slot_, "insurance", sources), first);

  add_term("b", "zentovar", "general");
  const auto second = index_cache_.load(slot_, "insurance", sources);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->term_words.contains("zentovar"));
  // Row count and highest rowid stay the same, so a cache that looked only at those would go on
  // serving "zentovar".
  exec("UPDATE dictionary SET term = 'zentovart' WHERE id = 'b'");  // same count and max rowid
  const auto third = index_cache_.load(slot_, "insurance", sources);
  EXPECT_NE(third, second);
  EXPECT_TRUE(third->term_words.contains("zentovart"));
  // The edition is part of what identifies an index, even when the database is unchanged.
  EXPECT_NE(index_cache_.load(slot_, "legal", sources), third);  // another edition
}

TEST_F(TermIndexLoader, HealthcareReadsTheChosenSpecialty) {
  add_term("a", "kelvanur", "general");
  const auto sources = fixture_sources();
  const auto before = index_cache_.load(slot_, "healthcare", sources);
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->drug_guard);
  EXPECT_FALSE(before->preferred_terms);
  {
    // The block releases the slot before the next load has to read through it.
    auto db = slot_->lock();
    ASSERT_TRUE(database::set_meta_value(**db, "healthcare_specialty", "cardiology"));
  }
  const auto after = index_cache_.load(slot_, "healthcare", sources);
  ASSERT_TRUE(after);
  // No dictionary row has changed; the new specialty alone must be enough to replace the index.
  EXPECT_NE(after, before);
  EXPECT_TRUE(after->preferred_terms);
}

TEST_F(TermIndexLoader, InactiveSetsAndMissingInputs) {
  // One inactive and one active set: "kelvanur" in the first must disappear and "zentovar" in the
  // second must stay.
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('off', 0, 'x'), ('on', 1, 'x')");
  add_term("a", "kelvanur", "general", "off");
  add_term("b", "zentovar", "general", "on");
  add_term("c", "metformin", "user-owned");
  add_term("legal-00000000000000aa", "voir dire", "legal");  // preloaded and never changed
  const auto index = index_cache_.load(slot_, "insurance", fixture_sources());
  ASSERT_TRUE(index);
  EXPECT_FALSE(index->term_words.contains("kelvanur"));
  EXPECT_TRUE(index->term_words.contains("zentovar"));
  // A category that names no edition does not keep out the user's own term.
  EXPECT_TRUE(index->term_words.contains("metformin"));
  // The set leaves out the unchanged preloaded legal row as well as the row of the inactive set.
  EXPECT_EQ(*term_set_.load(slot_), (vocabulary::WordSet{"zentovar", "metformin"}));

  // Without an edition, or without a connection in the slot, there is no index and the result is
  // null. The term set differs: callers get an empty set and can dereference it without a check.
  EXPECT_EQ(index_cache_.load(slot_, std::nullopt, fixture_sources()), nullptr);
  const DatabaseSlot empty = std::make_shared<Connection>();
  EXPECT_EQ(index_cache_.load(empty, "insurance", fixture_sources()), nullptr);
  EXPECT_TRUE(term_set_.load(empty)->empty());
}

// The term set is read again only after a change of the dictionary state: a row added, edited or
// deleted, or a vocabulary set switched.
TEST_F(TermIndexLoader, TermSetIsRebuiltOnlyWhenTheDictionaryStateChanges) {
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('claims', 1, 'x')");
  add_term("a", "kelvanur", "general");
  const auto first = term_set_.load(slot_);
  EXPECT_EQ(*first, (vocabulary::WordSet{"kelvanur"}));
  EXPECT_EQ(term_set_.load(slot_), first);
  EXPECT_EQ(term_set_.load(slot_), first);

  // Holds on to every set returned so far. Were an old one freed, a new set could be placed at its
  // address and the pointer comparison would wrongly call them the same.
  std::vector<std::shared_ptr<const vocabulary::WordSet>> seen{first};
  // Expects one rebuild after a change: a set distinct from all earlier ones, with the given
  // words, which a second load then returns again.
  const auto expect_new = [&](const vocabulary::WordSet& words) {
    const auto set = term_set_.load(slot_);
    for (const auto& earlier : seen) EXPECT_NE(set, earlier);
    EXPECT_EQ(*set, words);
    EXPECT_EQ(term_set_.load(slot_), set);
    seen.push_back(set);
  };
  add_term("b", "zentovar", "general", "claims");
  expect_new({"kelvanur", "zentovar"});
  exec("UPDATE dictionary SET term = 'zentovart' WHERE id = 'b'");
  expect_new({"kelvanur", "zentovart"});
  exec("UPDATE vocab_sets SET active = 0 WHERE name = 'claims'");
  {  // as switching a set does
    auto db = slot_->lock();
    // The version number is part of the dictionary state, so raising it is what makes the caches
    // notice that a set was switched.
    ASSERT_TRUE(dictionary::bump_dictionary_version(**db));
  }
  expect_new({"kelvanur"});
  // Removes the last visible word. The "zentovart" row is still in the table, but its set is
  // inactive, so the result is empty.
  exec("DELETE FROM dictionary WHERE id = 'a'");
  expect_new({});
}

// Another database opened in the slot can have the same dictionary state; what was built from the
// old connection is never served for it.
TEST_F(TermIndexLoader, AConnectionOpenedInPlaceOfAnotherStartsAfresh) {
  // Fills both caches from the first database, so that each has something outdated to serve after
  // the swap.
  add_term("a", "kelvanur", "general");
  const auto sources = fixture_sources();
  const auto old_index = index_cache_.load(slot_, "insurance", sources);
  const auto old_set = term_set_.load(slot_);
  ASSERT_TRUE(old_index);
  {
    auto other = storage::open_database(folder_.path() / "other.db");
    ASSERT_TRUE(other) << other.error().display();
    // Only the connection changes while the slot object stays the same, so recognising the slot
    // would not be enough for the caches.
    slot_->set(std::move(*other));
  }
  add_term("a", "zentovar", "general");  // the same state: version 1, one row, rowid 1
  const auto new_index = index_cache_.load(slot_, "insurance", sources);
  ASSERT_TRUE(new_index);
  EXPECT_NE(new_index, old_index);
  EXPECT_TRUE(new_index->term_words.contains("zentovar"));
  EXPECT_EQ(*term_set_.load(slot_), (vocabulary::WordSet{"zentovar"}));
  // A set handed out earlier remains usable and unchanged, because its holder shares ownership of
  // it; reloading builds a new set and does not alter the old one.
  EXPECT_EQ(*old_set, (vocabulary::WordSet{"kelvanur"}));
}

}  // namespace
}  // namespace ferrowhistle::cleanup
