/*
 * Stores rows through raw SQL in a fresh database and compares what the list queries and row
 * readers give back, so that values of a wrong type can be put in front of them. The fixture opens
 * a new database for each test; the test inserts with exec and then reads through a call that
 * returns either a value or a DatabaseError. Two outcomes recur: a column holding the wrong type
 * fails the whole read, while unreadable JSON becomes an empty list in a dictionary or pack row
 * and drops just the one command in a voice command row.
 */
#include "services/database/list_queries.h"

#include <gtest/gtest.h>

#include "services/database/row_readers.h"
#include "support/database_fixture.h"

namespace ferrowhistle::database {
namespace {

using namespace testing;

class ListQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = open_fresh(temp_.path() / "ferrowhistle.db"); }

  // Reduces the list to its term texts in the order the query returned them, so a test of the
  // order need not spell out whole records.
  std::vector<std::string> terms() {
    auto list = list_dictionary_terms(*db_);
    EXPECT_TRUE(list.has_value()) << list.error().display();
    std::vector<std::string> names;
    for (const auto& term : *list) names.push_back(term.term);
    return names;
  }

  // Declared before db_, so it is destroyed after it: the connection is closed before the folder
  // object goes.
  TempFolder temp_;
  std::unique_ptr<Database> db_;
};

// Each case stores one row through raw SQL and says whether the list reads, and what it reads.
TEST_F(ListQueriesTest, DictionaryRowRules) {
  const struct {
    // The whole VALUES tuple is SQL text, which lets a case choose the storage class as well as
    // the value: NULL, quoted text, a REAL, a blob or bytes that are not valid UTF-8.
    const char*
        values;  // (id, term, alternatives, category, use_in_prompt, specialty, created_at, user_modified, vocab_set)
    // JSON that is no list of strings still counts as a row that reads, with no alternatives; a
    // NULL or wrongly typed column does not. The same 4294967296 fails in use_in_prompt but reads
    // in user_modified.
    bool reads;
    std::vector<std::string> alternatives;
  } cases[] = {
      {"('a', 'ok', '[\"x\",\"y\"]', 'general', 1, 'general', 't', 0, '')", true, {"x", "y"}},
      {"('a', 'ok', 'not json', 'general', 1, 'general', 't', 0, '')", true, {}},
      {"('a', 'ok', '[\"x\"] trailing', 'general', 1, 'general', 't', 0, '')", true, {}},
      {"('a', 'ok', '[\"x\", 3]', 'general', 1, 'general', 't', 0, '')", true, {}},
      {"('a', 'ok', '{\"x\":1}', 'general', 1, 'general', 't', 0, '')", true, {}},
      {"('a', 'ok', ' [\"x\"] ', 'general', 1, 'general', 't', 0, '')", true, {"x"}},
      {"('a', 'ok', NULL, 'general', 1, 'general', 't', 0, '')", false, {}},
      {"('a', 'ok', '[]', NULL, 1, 'general', 't', 0, '')", false, {}},
      {"('a', 'ok', '[]', 'general', '1', 'general', 't', 0, '')", true, {}},  // column affinity stores 1
      {"('a', 'ok', '[]', 'general', 'yes', 'general', 't', 0, '')", false, {}},
      {"('a', 'ok', '[]', 'general', 4294967296, 'general', 't', 0, '')", false, {}},
      {"('a', 'ok', '[]', 'general', 1, NULL, 't', NULL, '')", true, {}},  // COALESCEd columns
      {"('a', 'ok', '[]', 'general', 1, 'general', 't', 4294967296, '')", true, {}},
      {"('a', 'ok', '[]', 'general', 1.5, 'general', 't', 0, '')", false, {}},
      {"('a', CAST(x'6fff' AS TEXT), '[]', 'general', 1, 'general', 't', 0, '')", false, {}},
      {"('a', x'6f6b', '[]', 'general', 1, 'general', 't', 0, '')", false, {}},
  };
  for (const auto& c : cases) {
    // The cases share the id 'a' and the check below expects a list of one, so the row of the
    // previous case has to go first.
    exec(*db_, "DELETE FROM dictionary");
    exec(*db_, std::string("INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, "
                           "created_at, user_modified, vocab_set) VALUES ") +
                   c.values);
    auto list = list_dictionary_terms(*db_);
    // ASSERT leaves the test on a mismatch, so both branches below can rely on the list agreeing
    // with c.reads.
    ASSERT_EQ(list.has_value(), c.reads) << c.values;
    if (list) {
      ASSERT_EQ(list->size(), 1u);
      EXPECT_EQ(list->front().alternatives, c.alternatives) << c.values;
    } else {
      EXPECT_EQ(list.error().kind, DatabaseErrorKind::Query);
    }
  }
}

// The first row is sound, yet the caller gets an error and not a list of one. The column number in
// the message counts from zero: id 0, term 1, alternatives 2, category 3.
TEST_F(ListQueriesTest, OneBadRowFailsTheWholeList) {
  exec(*db_,
       "INSERT INTO dictionary (id, term, category, created_at) VALUES ('a', 'fine', 'general', 't'), "
       "('b', 'broken', NULL, 't')");
  auto list = list_dictionary_terms(*db_);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().display(), "Query error: column 3 (category) holds NULL, expected TEXT");
}

// In byte order 'Z' (0x5A) comes before 'a' (0x61), so Zebra leads; an order that ignored case
// would put apple first. The insert names no specialty, so the "general" in the expected record is
// a default.
TEST_F(ListQueriesTest, TermsInByteOrderAndTheirMembers) {
  exec(*db_,
       "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, created_at, user_modified, "
       "vocab_set) VALUES ('1', 'apple', '[]', 'general', 0, 't1', 0, ''), "
       "('2', 'Zebra', '[\"zeebra\"]', 'insurance', 1, 't2', 1, 'Claims')");
  EXPECT_EQ(terms(), (std::vector<std::string>{"Zebra", "apple"}));
  const DictionaryTerm zebra = list_dictionary_terms(*db_)->front();
  EXPECT_EQ(zebra, (DictionaryTerm{"2", "Zebra", {"zeebra"}, "insurance", true, "general", "t2", true, "Claims"}));
}

// A term is left out when its id is insurance, legal, healthcare or finance, a hyphen and exactly
// sixteen hex digits of either case, and user_modified is 0. The near misses have fifteen digits,
// seventeen digits, a 'g' among them or the prefix general, and are kept: a looser pattern would
// hide terms the user added.
TEST_F(ListQueriesTest, UserTermsLeaveOutUnchangedPreloadedEditionTerms) {
  const struct {
    const char* id;
    int user_modified;
    bool kept;
  } cases[] = {
      {"insurance-0123456789abcdef", 0, false},
      {"insurance-0123456789abcdef", 1, true},
      {"legal-ABCDEF0123456789", 0, false},
      {"healthcare-0000000000000000", 0, false},
      {"finance-ffffffffffffffff", 0, false},
      {"general-0123456789abcdef", 0, true},
      {"insurance-0123456789abcde", 0, true},
      {"insurance-0123456789abcdefa", 0, true},
      {"insurance-0123456789abcdeg", 0, true},
      {"learned-claimant", 0, true},
      {"3f1c9f7e-user", 0, true},
  };
  for (const auto& c : cases) {
    exec(*db_, "DELETE FROM dictionary");
    exec(*db_, std::string("INSERT INTO dictionary (id, term, created_at, user_modified) VALUES ('") + c.id +
                   "', 'term', 't', " + std::to_string(c.user_modified) + ")");
    auto list = list_user_dictionary_terms(*db_);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), c.kept ? 1u : 0u) << c.id << " modified=" << c.user_modified;
  }
}

// Each of the three lists is inserted in the reverse of its expected order, so a query that
// returned rows as they were stored would fail.
TEST_F(ListQueriesTest, SnippetsTombstonesAndSeededShortcuts) {
  exec(*db_,
       "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
       "spoken_name) VALUES ('b', '/b', 'B', 'general', 0, 1, 't', 'bee'), ('a', '/a', 'A', 'x', 1, 0, 't', '')");
  auto snippets = list_expander_snippets(*db_);
  ASSERT_TRUE(snippets.has_value());
  ASSERT_EQ(snippets->size(), 2u);
  EXPECT_EQ(snippets->at(0), (ExpanderSnippet{"a", "/a", "A", "x", true, false, "t", ""}));
  EXPECT_EQ(snippets->at(1), (ExpanderSnippet{"b", "/b", "B", "general", false, true, "t", "bee"}));

  // There is no column list, so these tuples depend on the column order of the table: id first,
  // then category.
  exec(*db_, "INSERT INTO dictionary_tombstones VALUES ('z-1', 'legal', 't'), ('a-1', 'insurance', 't')");
  EXPECT_EQ(*list_dictionary_tombstones(*db_),
            (std::vector<DeletedPreloadedTerm>{{"a-1", "insurance"}, {"z-1", "legal"}}));

  // The 'term' row must not come back, since the query takes rows of kind 'shortcut' alone. The
  // rest sort by set name, which puts /y of set A before /x of set B.
  exec(*db_,
       "INSERT INTO preload_seeded (kind, set_name, key) VALUES ('shortcut', 'B', '/x'), "
       "('term', 'A', 'skip'), ('shortcut', 'A', '/y')");
  EXPECT_EQ(*list_seeded_shortcuts(*db_), (std::vector<std::pair<std::string, std::string>>{{"A", "/y"}, {"B", "/x"}}));
}

TEST_F(ListQueriesTest, SnippetSpokenNameNullReadsEmpty) {
  // spoken_name is NOT NULL in this schema; an older copy of the table may still hold NULL.
  exec(*db_, "CREATE TABLE old_snippets AS SELECT * FROM expander_snippets");
  // CREATE TABLE AS copies column names and values but no constraints, which is why this NULL can
  // be stored here and not in expander_snippets.
  exec(*db_,
       "INSERT INTO old_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
       "spoken_name) VALUES ('a', '/a', 'A', 'g', 1, 1, 't', NULL)");
  auto row = db_->prepare(
      "SELECT id, trigger, expansion, category, case_sensitive, enabled, created_at, spoken_name "
      "FROM old_snippets");
  // The reader takes the statement's current row and does not advance it, so the test steps before
  // calling it.
  ASSERT_TRUE(*row->step());
  auto snippet = read_expander_snippet_row(*row);
  ASSERT_TRUE(snippet.has_value());
  EXPECT_EQ(snippet->spoken_name, "");
}

// The order ignores case, where byte order would put alpha last, but counting does not: the term
// in 'beta' adds nothing to Beta, which has 2 and not 3. A set without terms is still listed with
// 0, and an active value of 7 reads as true.
TEST_F(ListQueriesTest, SetsWithoutAsciiCaseAndWithCounts) {
  exec(*db_,
       "INSERT INTO vocab_sets (name, active, created_at) VALUES ('Beta', 1, 't'), ('alpha', 0, 't'), "
       "('Gamma', 7, 't')");
  exec(*db_,
       "INSERT INTO dictionary (id, term, created_at, vocab_set) VALUES ('1', 'x', 't', 'Beta'), "
       "('2', 'y', 't', 'Beta'), ('3', 'z', 't', 'beta')");
  auto sets = query_vocab_sets(*db_);
  ASSERT_TRUE(sets.has_value());
  EXPECT_EQ(*sets, (std::vector<VocabSet>{{"alpha", false, 0}, {"Beta", true, 2}, {"Gamma", true, 0}}));
}

// The older pack is inserted first and expected last. Its 'garbage' sets read as an empty list,
// and without members its counts are 0; the newer pack's 1 term and 2 shortcuts are counted from
// the rows that carry its pack_id.
TEST_F(ListQueriesTest, PacksNewestImportFirstWithLiveCounts) {
  exec(*db_,
       "INSERT INTO vocab_packs (id, name, edition, sets, created_at, imported_at) VALUES "
       "('old', 'Old', '', 'garbage', 'c', '2024-01-01T00:00:00+00:00'), "
       "('new', 'New', 'insurance', '[\"Claims\"]', 'c', '2024-06-01T00:00:00+00:00')");
  exec(*db_, "INSERT INTO dictionary (id, term, created_at, pack_id) VALUES ('1', 'x', 't', 'new')");
  exec(*db_,
       "INSERT INTO expander_snippets (id, trigger, expansion, created_at, pack_id) VALUES "
       "('s1', '/1', 'e', 't', 'new'), ('s2', '/2', 'e', 't', 'new')");
  auto packs = list_vocab_packs(*db_);
  ASSERT_TRUE(packs.has_value());
  EXPECT_EQ(*packs, (std::vector<PackSummary>{
                        {"new", "New", "insurance", {"Claims"}, "c", "2024-06-01T00:00:00+00:00", 1, 2},
                        {"old", "Old", "", {}, "c", "2024-01-01T00:00:00+00:00", 0, 0},
                    }));
}

// Rows a and b share a created_at and b is stored first, so the expected order shows that ties do
// not fall back on insertion. A key step stored without times reads as one press.
TEST_F(ListQueriesTest, VoiceCommandsSkipRowsWhoseStepsDoNotRead) {
  exec(*db_,
       "INSERT INTO voice_commands (id, phrase, steps, enabled, created_at, updated_at) VALUES "
       "('b', 'second', '[{\"type\":\"key\",\"key\":\"tab\"}]', 0, '2024-01-01', 'u'), "
       "('a', 'first', '[{\"type\":\"text\",\"text\":\"hi\"},{\"type\":\"wait\",\"ms\":50}]', 1, '2024-01-01', 'u'), "
       "('c', 'bad', '[{\"type\":\"wait\",\"ms\":-5}]', 1, '2023-01-01', 'u'), "
       "('d', 'worse', 'not json', 1, '2025-01-01', 'u')");
  // Created before the read, so that the warnings about c and d are captured.
  LogCapture log;
  auto commands = read_voice_command_rows(*db_);
  ASSERT_TRUE(commands.has_value());
  EXPECT_EQ(*commands, (std::vector<VoiceCommand>{
                           {"a", "first", {TextStep{"hi"}, WaitStep{50}}, true, "2024-01-01", "u"},
                           {"b", "second", {KeyStep{"tab", 1}}, false, "2024-01-01", "u"},
                       }));
  EXPECT_TRUE(log.contains(spdlog::level::warn,
                           "Voice command c skipped: steps do not parse (invalid value: integer `-5`, expected u64)"));
  EXPECT_EQ(log.count_containing("Voice command d skipped: steps do not parse ("), 1u);

  // The byte 0xFF never occurs in valid UTF-8. The same read succeeded above, so the failure can
  // come only from this change.
  exec(*db_, "UPDATE voice_commands SET phrase = CAST(x'ff' AS TEXT) WHERE id = 'a'");
  EXPECT_FALSE(read_voice_command_rows(*db_).has_value()) << "a bad column fails the whole read";
}

// Selecting kTranscriptionColumns gives the reader the columns it expects. In the first row the
// favorite value 2 reads as true, the integer 3 as 3.0 and a NULL target_app as an empty string.
TEST_F(ListQueriesTest, TranscriptionRowReader) {
  exec(*db_,
       "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
       "is_favorite, tags, target_app) VALUES ('a', 't', 's', 10, 3, 'c', 'u', 2, '[\"x\"]', NULL), "
       "('b', 't', 's', 10.5, 3, 'c', 'u', 0, '[]', '')");
  auto rows =
      db_->prepare(std::string("SELECT ") + std::string(kTranscriptionColumns) + " FROM transcriptions ORDER BY id");
  ASSERT_TRUE(*rows->step());
  auto first = read_transcription_row(*rows);
  ASSERT_TRUE(first.has_value()) << first.error().display();
  EXPECT_EQ(*first, (TranscriptionRecord{"a", "t", "s", 10, 3.0, "c", "u", true, {"x"}, ""}));
  // Moves to row b. Its 10.5 has no exact integer form, so the column's INTEGER affinity leaves it
  // stored as REAL.
  ASSERT_TRUE(*rows->step());
  EXPECT_FALSE(read_transcription_row(*rows).has_value()) << "a REAL duration_ms fails the row";
}

}  // namespace
}  // namespace ferrowhistle::database
