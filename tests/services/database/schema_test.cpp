/*
 * Checks that opening a file brings it to the current schema, whether it is new, already current
 * or left by an earlier release, and that the triggers keep the derived data in step with the
 * rows. Older files are made either from raw CREATE statements or by opening a current file and
 * dropping what is newer; the test then opens them again the normal way and inspects the result. A
 * connection is closed before the next start is simulated, and a LogCapture has to exist before
 * the opening whose messages it checks. The last tests cover how an unusable file and a locked one
 * are reported.
 */
#include "services/database/schema.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "services/database/word_count.h"
#include "support/database_fixture.h"

namespace ferrowhistle::database {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

class SchemaTest : public ::testing::Test {
 protected:
  // Only names the path. Nothing exists there until a test opens it, which lets a test put an
  // older or unusable file in place first.
  std::filesystem::path file() const { return folder_.path() / "ferrowhistle.db"; }
  TempFolder folder_;
};

TEST_F(SchemaTest, FreshFileGetsTheWholeSchema) {
  auto db = open_fresh(file());
  // The full-text tables bring helper tables with suffixes such as _config, _content, _data,
  // _docsize and _idx, which are SQLite's own and are left out. For two of them the pattern is
  // [cdi]* and not a plain wildcard, so that transcriptions_short_filled and
  // transcriptions_substring_filled, whose suffix begins with f, stay in the list.
  EXPECT_EQ(texts(*db,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                  "AND name NOT LIKE 'transcriptions_fts_%' AND name NOT GLOB 'transcriptions_substring_[cdi]*' "
                  "AND name NOT GLOB 'transcriptions_short_[cdi]*' "
                  "ORDER BY name"),
            (Names{"audit_log",
                   "correction_candidates",
                   "dictionary",
                   "dictionary_tombstones",
                   "dictionary_version",
                   "expander_snippets",
                   "fw_meta",
                   "preload_seeded",
                   "transcription_apps",
                   "transcription_days",
                   "transcription_days_filled",
                   "transcriptions",
                   "transcriptions_fts",
                   "transcriptions_short",
                   "transcriptions_short_filled",
                   "transcriptions_substring",
                   "transcriptions_substring_filled",
                   "transcriptions_unreadable",
                   "transcriptions_unreadable_filled",
                   "vocab_packs",
                   "vocab_sets",
                   "voice_commands"}));
  EXPECT_EQ(column_names(*db, "transcriptions"),
            (Names{"id", "text", "source", "duration_ms", "audio_length_secs", "created_at", "updated_at",
                   "is_favorite", "tags", "target_app", "word_count"}));
  // Here specialty stands before created_at; a file upgraded from an early release has it after,
  // as a later test expects. Code that relied on column positions would therefore work on only one
  // of the two.
  EXPECT_EQ(column_names(*db, "dictionary"),
            (Names{"id", "term", "alternatives", "category", "use_in_prompt", "specialty", "created_at",
                   "user_modified", "vocab_set", "pack_id"}));
  EXPECT_EQ(column_names(*db, "expander_snippets"), (Names{"id", "trigger", "expansion", "category", "case_sensitive",
                                                           "enabled", "created_at", "pack_id", "spoken_name"}));
  EXPECT_EQ(column_names(*db, "preload_seeded"),
            (Names{"kind", "set_name", "key", "snippet_id", "seeded_expansion", "seeded_category", "seeded_case",
                   "seeded_enabled", "seeded_spoken_name"}));
  // The early release table further down has 13 columns; seq is the fourteenth and comes last in a
  // fresh file too.
  EXPECT_EQ(column_names(*db, "audit_log").back(), "seq");
  EXPECT_EQ(column_names(*db, "audit_log").size(), 14u);
  // Indexes that SQLite creates by itself for PRIMARY KEY and UNIQUE have no SQL text, so this
  // condition leaves just the ones the schema declares.
  EXPECT_EQ(texts(*db,
                  "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
                  "ORDER BY name"),
            (Names{"dictionary_version_delete",
                   "dictionary_version_insert",
                   "dictionary_version_update",
                   "idx_audit_created_at",
                   "idx_audit_event_type",
                   "idx_audit_seq",
                   "idx_correction_original",
                   "idx_created_at",
                   "idx_dict_category",
                   "idx_dict_specialty",
                   "idx_expander_trigger",
                   "idx_is_favorite",
                   "idx_target_app",
                   "idx_transcriptions_imported",
                   "idx_transcriptions_starred",
                   "idx_transcriptions_stats",
                   "idx_transcriptions_unreadable",
                   "transcription_days_ad",
                   "transcription_days_ai",
                   "transcription_days_au",
                   "transcriptions_ad",
                   "transcriptions_ai",
                   "transcriptions_au",
                   "transcriptions_short_ad",
                   "transcriptions_short_ai",
                   "transcriptions_short_au",
                   "transcriptions_substring_ad",
                   "transcriptions_substring_ai",
                   "transcriptions_substring_au",
                   "transcriptions_unreadable_ad",
                   "transcriptions_unreadable_ai",
                   "transcriptions_unreadable_au",
                   "transcriptions_word_count_ai",
                   "transcriptions_word_count_au"}));
  // The counter row is present from the start with version 0, the base on which the numbers in the
  // dictionary version test build.
  EXPECT_EQ(texts(*db, "SELECT id || ',' || version FROM dictionary_version"), Names{"1,0"});
}

// After an update the old word must vanish as well as the new one appear. The index keeps its own
// entries, so a trigger that merely added the new text would leave "kitchen" findable.
TEST_F(SchemaTest, FullTextIndexFollowsInsertUpdateAndDelete) {
  auto db = open_fresh(file());
  exec(*db,
       "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at) "
       "VALUES ('a', 'water damage in kitchen', 'dictation', 1, 1.0, 't', 't')");
  const auto matches = [&](const std::string& word) {
    return scalar(*db, "SELECT COUNT(*) FROM transcriptions_fts WHERE transcriptions_fts MATCH '" + word + "'");
  };
  EXPECT_EQ(matches("kitchen"), 1);
  exec(*db, "UPDATE transcriptions SET text = 'hail damage on roof' WHERE id = 'a'");
  EXPECT_EQ(matches("kitchen"), 0);
  EXPECT_EQ(matches("roof"), 1);
  exec(*db, "DELETE FROM transcriptions WHERE id = 'a'");
  EXPECT_EQ(matches("roof"), 0);
}

// The file is opened three times: to build and fill it, to dump it, and to run the schema steps
// over it once more. The rows are ones a careless step could alter, such as a snippet with the
// trigger /vitals but an edited expansion, and an audit entry that already has its number.
TEST_F(SchemaTest, ReopeningACurrentFileChangesNothing) {
  {
    auto db = open_fresh(file());
    exec(*db,
         "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
         "target_app) VALUES ('a', 'one two', 'dictation', 10, 1.5, '2024-01-01T00:00:00+00:00', "
         "'2024-01-01T00:00:00+00:00', 'Mail')");
    exec(*db, "INSERT INTO dictionary (id, term, created_at) VALUES ('u1', 'deductible', 't')");
    exec(*db,
         "INSERT INTO expander_snippets (id, trigger, expansion, created_at) VALUES ('s', '/vitals', 'edited', 't')");
    exec(*db,
         "INSERT INTO audit_log (id, event_type, engine, edition, audio_source, model_path, app_version, "
         "os_version, checksum, created_at, seq) VALUES ('e', 'x', 'w', 'insurance', 'mic', 'm', '1', 'os', 'c', 't', "
         "1)");
  }
  std::string before;
  {
    // Database::open runs none of the schema steps, so this dump shows the file as the first
    // opening left it.
    auto raw = Database::open(file());
    before = dump_file(**raw);
  }
  LogCapture log;
  auto db = open_fresh(file());
  EXPECT_EQ(dump_file(*db), before);
  EXPECT_TRUE(log.contains(spdlog::level::info, "Database initialized"));
  EXPECT_EQ(log.count_containing("Audit log:"), 0u);
}

// A file as an early release left it: no target_app, specialty, user_modified, vocab_set, pack_id,
// spoken_name, seeded_* or seq columns.
void write_early_release_file(const std::filesystem::path& path) {
  auto db = Database::open(path);
  // A failed ASSERT returns from the function without a value, which is why this helper has to
  // return void.
  ASSERT_TRUE(db.has_value());
  exec(**db,
       "CREATE TABLE transcriptions (id TEXT PRIMARY KEY, text TEXT NOT NULL, source TEXT NOT NULL, "
       "duration_ms INTEGER NOT NULL, audio_length_secs REAL NOT NULL, created_at TEXT NOT NULL, "
       "updated_at TEXT NOT NULL, is_favorite INTEGER DEFAULT 0, tags TEXT DEFAULT '[]');"
       "CREATE TABLE dictionary (id TEXT PRIMARY KEY, term TEXT NOT NULL, alternatives TEXT DEFAULT '[]', "
       "category TEXT DEFAULT 'general', use_in_prompt INTEGER DEFAULT 1, created_at TEXT NOT NULL);"
       "CREATE TABLE expander_snippets (id TEXT PRIMARY KEY, trigger TEXT NOT NULL UNIQUE, expansion TEXT NOT NULL, "
       "category TEXT DEFAULT 'general', case_sensitive INTEGER DEFAULT 1, enabled INTEGER DEFAULT 1, "
       "created_at TEXT NOT NULL);"
       "CREATE TABLE preload_seeded (kind TEXT NOT NULL, set_name TEXT NOT NULL, key TEXT NOT NULL, "
       "PRIMARY KEY (kind, set_name, key));"
       "CREATE TABLE audit_log (id TEXT PRIMARY KEY, event_type TEXT NOT NULL, engine TEXT NOT NULL, "
       "edition TEXT NOT NULL, audio_source TEXT NOT NULL, audio_duration_secs REAL, word_count INTEGER, "
       "model_path TEXT NOT NULL, network_status TEXT NOT NULL DEFAULT 'no_outbound', app_version TEXT NOT NULL, "
       "os_version TEXT NOT NULL, checksum TEXT NOT NULL, created_at TEXT NOT NULL);"
       "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at) "
       "VALUES ('t1', 'old text', 'dictation', 5, 0.5, 'c', 'u');"
       "INSERT INTO dictionary (id, term, created_at) VALUES ('d1', 'adjuster', 'c');"
       "INSERT INTO preload_seeded (kind, set_name, key) VALUES ('shortcut', 'Core', '/vitals');");
  const std::string vitals(builtin_spoken_names()[4].expansion);
  // The index 4 depends on the order of the built-in table. If an entry moves, this stops the
  // helper before any snippet is stored with the text of another trigger.
  ASSERT_EQ(builtin_spoken_names()[4].trigger, "/vitals");
  auto insert =
      (*db)->prepare("INSERT INTO expander_snippets (id, trigger, expansion, created_at) VALUES (?1, ?2, ?3, 'c')");
  // /vitals and /soap carry the built-in text unchanged and must gain a spoken name; the other two
  // must keep an empty one.
  const std::pair<const char*, std::string> rows[] = {
      {"/vitals", vitals},                  // unedited: gets its name
      {"/rx", "Medication: {medication}"},  // edited: keeps the empty name
      {"/soap", std::string(builtin_spoken_names()[0].expansion)},
      {"/own", "my own shortcut"},
  };
  for (const auto& [trigger, expansion] : rows) {
    // A statement that has run must be reset before it can be bound and run again. The three binds
    // below then replace the values of the previous row.
    insert->reset();
    ASSERT_TRUE(insert->bind_text(1, std::string("id") + trigger));
    ASSERT_TRUE(insert->bind_text(2, trigger));
    ASSERT_TRUE(insert->bind_text(3, expansion));
    ASSERT_TRUE(insert->run());
  }
  // The newest entry is stored first and the other two share a date, so numbering has to sort by
  // date and then settle the tie.
  for (const char* values : {"('a1', '2024-01-02')", "('a2', '2024-01-01')", "('a3', '2024-01-01')"}) {
    // SQLite names the columns of a VALUES list column1 and column2. Selecting from it lets each
    // row give just its id and date while the constants are written once.
    exec(**db, std::string("INSERT INTO audit_log (id, event_type, engine, edition, audio_source, model_path, "
                           "app_version, os_version, checksum, created_at) SELECT v.column1, 'x', 'w', 'e', 'mic', "
                           "'m', '1', 'os', 'c', v.column2 FROM (VALUES ") +
                   values + ") v");
  }
}

TEST_F(SchemaTest, EarlyReleaseFileGainsItsColumnsAndKeepsItsData) {
  write_early_release_file(file());
  LogCapture log;
  auto db = open_fresh(file());
  EXPECT_EQ(column_names(*db, "transcriptions").back(), "word_count");
  EXPECT_EQ(column_names(*db, "dictionary"),
            (Names{"id", "term", "alternatives", "category", "use_in_prompt", "created_at", "specialty",
                   "user_modified", "vocab_set", "pack_id"}))
      << "an older file gets its columns appended in step order";
  // The table began with three columns, so six were added.
  EXPECT_EQ(column_names(*db, "preload_seeded").size(), 9u);
  // quote() shows an empty text as '' and a NULL as NULL, so the expected '' proves that the added
  // column was filled. Without it, joining a NULL would make the whole result NULL.
  EXPECT_EQ(texts(*db, "SELECT text || '|' || quote(target_app) FROM transcriptions"), Names{"old text|''"});
  EXPECT_EQ(texts(*db,
                  "SELECT term || '|' || specialty || '|' || user_modified || '|' || quote(vocab_set) || '|' || "
                  "quote(pack_id) FROM dictionary"),
            Names{"adjuster|general|0|''|''"});
  EXPECT_EQ(texts(*db, "SELECT trigger || '=' || spoken_name FROM expander_snippets ORDER BY trigger"),
            (Names{"/own=", "/rx=", "/soap=soap note", "/vitals=vitals"}));
  // a2 and a3 share the earliest date and keep their insertion order as 1 and 2. a1 was stored
  // first but is the newest, so it gets 3.
  EXPECT_EQ(texts(*db, "SELECT id || ':' || seq FROM audit_log ORDER BY seq"), (Names{"a2:1", "a3:2", "a1:3"}));
  EXPECT_TRUE(log.contains(spdlog::level::info, "Audit log: assigned sequence numbers to 3 entries"));

  // Later starts neither number again nor touch spoken names.
  exec(*db, "UPDATE expander_snippets SET spoken_name = '' WHERE trigger = '/vitals'");
  // Closes the first connection before the next opening. The assignment alone would open the
  // second one while the first was still alive.
  db.reset();
  LogCapture second;
  db = open_fresh(file());
  // The name was emptied before closing because "vitals" would look the same whether or not this
  // start had written it again. It stays empty although the expansion is still the built-in one.
  EXPECT_EQ(texts(*db, "SELECT spoken_name FROM expander_snippets WHERE trigger = '/vitals'"), Names{""});
  EXPECT_EQ(second.count_containing("Audit log:"), 0u);
}

// A file as the release before the stored word count left it: the full-text update trigger fires on
// every UPDATE and the rows have no word_count.
TEST_F(SchemaTest, PreviousReleaseFileGetsItsWordCountsAndATextOnlyIndexTrigger) {
  {
    // Turns a current file back into an older one. The order matters: SQLite refuses to drop a
    // column that an index or trigger still uses, so those go before word_count. The daily totals
    // lose their tables and their fw_meta entry, so the next opening has to count them from
    // nothing.
    auto db = open_fresh(file());
    exec(*db,
         "DROP TRIGGER transcription_days_ai; DROP TRIGGER transcription_days_ad; DROP TRIGGER transcription_days_au; "
         "DROP TABLE transcription_days; DROP TABLE transcription_apps; "
         "DELETE FROM fw_meta WHERE key = 'transcription_days_zone'; "
         "DROP TRIGGER transcriptions_word_count_ai; DROP TRIGGER transcriptions_word_count_au; "
         "DROP INDEX idx_transcriptions_stats; ALTER TABLE transcriptions DROP COLUMN word_count; "
         "DROP TRIGGER transcriptions_au; "
         "CREATE TRIGGER transcriptions_au AFTER UPDATE ON transcriptions BEGIN "
         "INSERT INTO transcriptions_fts(transcriptions_fts, rowid, text) VALUES('delete', old.rowid, old.text); "
         "INSERT INTO transcriptions_fts(rowid, text) VALUES (new.rowid, new.text); END;");
    // The blank between "two" and "three" is an ideographic space, which must separate words like
    // an ordinary one. The empty text has to be counted as 0 and not left without a count.
    for (const char* row : {"('a', 'water damage in kitchen')", "('b', '')", "('c', 'one two　three')"}) {
      exec(*db, std::string("INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, "
                            "created_at, updated_at) SELECT v.column1, v.column2, 'dictation', 1, 1.0, 't', 't' "
                            "FROM (VALUES ") +
                    row + ") v");
    }
  }
  LogCapture log;
  auto db = open_fresh(file());
  EXPECT_EQ(column_names(*db, "transcriptions").back(), "word_count");
  // The counts are 4, 0 and 3, which gives the 7 words expected in the daily totals below.
  // created_at is 't', which is no date, so all three sessions fall under the empty day.
  EXPECT_EQ(texts(*db, "SELECT id || '=' || word_count FROM transcriptions ORDER BY id"), (Names{"a=4", "b=0", "c=3"}));
  EXPECT_TRUE(log.contains(spdlog::level::info, "Library: counted the words of 3 transcriptions"));
  // The daily totals are counted after the words they sum.
  EXPECT_EQ(texts(*db, "SELECT quote(day) || ' ' || sessions || ' ' || words FROM transcription_days"),
            Names{"'' 3 7"});
  EXPECT_TRUE(
      log.contains(spdlog::level::info, "Library: counting the daily totals for the first time, a slice at a time"));
  // The counting goes in slices, yet this message is already there when open_fresh has returned,
  // so no slice is left to do.
  EXPECT_TRUE(log.contains(spdlog::level::info, "Library: the daily totals are counted"));
  // The trigger has the same name in both releases, so its presence proves nothing. The SQL text
  // shows that the old one, which fired on every update, was replaced by one limited to the text
  // column.
  EXPECT_EQ(scalar(*db,
                   "SELECT COUNT(*) FROM sqlite_master WHERE name = 'transcriptions_au' AND "
                   "sql LIKE '%AFTER UPDATE OF text ON transcriptions%'"),
            1);
  // The index is still exact after the migration and after changes of other columns.
  exec(*db, "UPDATE transcriptions SET is_favorite = 1");
  exec(*db, "UPDATE transcriptions SET text = 'hail on roof' WHERE id = 'a'");
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM transcriptions_fts WHERE transcriptions_fts MATCH 'kitchen'"), 0);
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM transcriptions_fts WHERE transcriptions_fts MATCH 'roof'"), 1);
  exec(*db, "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
  // The stored count follows the update of the text as well: it was 4 and "hail on roof" has 3
  // words.
  EXPECT_EQ(scalar(*db, "SELECT word_count FROM transcriptions WHERE id = 'a'"), 3);

  LogCapture again;
  db.reset();
  db = open_fresh(file());
  EXPECT_EQ(again.count_containing("Library:"), 0u) << "a second start counts nothing";
}

// The highest number in use is 5, so the new ones start at 6. The gaps at 1, 3 and 4 stay open,
// and n2 keeps its 2 although its date is the newest of all. "late" is stored before the two ties
// but dated after them, so it comes last with 8.
TEST_F(SchemaTest, UnnumberedAuditEntriesFollowTheHighestNumberOldestFirstTiesByRowid) {
  {
    auto db = open_fresh(file());
    // The third value goes into the SQL without quotes, so that NULL becomes a real null and "5" a
    // number.
    const char* rows[][3] = {
        {"n5", "2024-01-01", "5"},      {"late", "2024-03-01", "NULL"}, {"tie1", "2024-02-01", "NULL"},
        {"tie2", "2024-02-01", "NULL"}, {"n2", "2024-05-01", "2"},
    };
    for (const auto& row : rows) {
      exec(*db, std::string("INSERT INTO audit_log (id, event_type, engine, edition, audio_source, model_path, "
                            "app_version, os_version, checksum, created_at, seq) VALUES ('") +
                    row[0] + "', 'x', 'w', 'e', 'mic', 'm', '1', 'os', 'c', '" + row[1] + "', " + row[2] + ")");
    }
  }
  auto db = open_fresh(file());
  EXPECT_EQ(texts(*db, "SELECT id || ':' || seq FROM audit_log ORDER BY seq"),
            (Names{"n2:2", "n5:5", "tie1:6", "tie2:7", "late:8"}));
  // Autocommit is on again only when no transaction is open, so the numbering has ended the one it
  // may have used.
  EXPECT_TRUE(db->autocommit());
}

// The version counts rows, not statements. One insert gives 1, an insert of two gives 3, an update
// of all three gives 6 and a delete of two gives 8.
TEST_F(SchemaTest, DictionaryVersionRisesOncePerChangedRow) {
  auto db = open_fresh(file());
  const auto version = [&] { return scalar(*db, "SELECT version FROM dictionary_version WHERE id = 1"); };
  exec(*db, "INSERT INTO dictionary (id, term, created_at) VALUES ('a', 'one', 't')");
  EXPECT_EQ(version(), 1);
  exec(*db, "INSERT INTO dictionary (id, term, created_at) VALUES ('b', 'two', 't'), ('c', 'three', 't')");
  EXPECT_EQ(version(), 3);
  exec(*db, "UPDATE dictionary SET use_in_prompt = 0");
  EXPECT_EQ(version(), 6);
  // A statement that matches no row must leave the version alone, or an unchanged dictionary would
  // look changed.
  exec(*db, "UPDATE dictionary SET term = 'x' WHERE id = 'none'");
  EXPECT_EQ(version(), 6);
  exec(*db, "DELETE FROM dictionary WHERE id IN ('a', 'b')");
  EXPECT_EQ(version(), 8);
}

TEST_F(SchemaTest, WordCountFunction) {
  auto db = open_fresh(file());
  // The second column checks the storage class of the result: a count must come back as an
  // integer, not as a text or REAL that merely reads as the same number.
  auto count = db->prepare("SELECT fw_word_count(?1), typeof(fw_word_count(?1))");
  ASSERT_TRUE(count.has_value());
  // The long case is split into several literals because a hex escape takes in every hex digit
  // that follows it: written in one piece, \x83 and the letter b would form a single escape. Its
  // four separators make five words.
  const struct {
    std::string text;
    std::int64_t words;
  } cases[] = {
      {"   two   words   ", 2},
      {"", 0},
      {" \t\n\r\v\f ", 0},
      {"one\xC2\xA0two", 2},  // no-break space
      {"a\xE2\x80\x83"
       "b\xE3\x80\x80"
       "c\xE2\x80\xA8"
       "d\xC2\x85"
       "e",
       5},                           // em space, ideographic, line sep, NEL
      {"zero\xE2\x80\x8Bwidth", 1},  // U+200B is not White_Space
      {"word \xFF\xFE tail", 3},     // an invalid sequence is a word
      {"\xFF", 1},
      {"caf\xC3\xA9 na\xC3\xAFve", 2},
  };
  for (const auto& c : cases) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this has to
    // come before bind_text.
    count->reset();
    ASSERT_TRUE(count->bind_text(1, c.text));
    ASSERT_TRUE(*count->step());
    EXPECT_EQ(*count->int64(0), c.words) << c.text;
    EXPECT_EQ(*count->text(1), "integer");
  }
  // Anything but text counts as 0: a number is not turned into text first, and a blob is not read
  // as characters.
  for (const char* argument : {"NULL", "42", "4.5", "x'61206220'"}) {
    EXPECT_EQ(scalar(*db, std::string("SELECT fw_word_count(") + argument + ")"), 0) << argument;
  }
  EXPECT_EQ(count_words("a b"), 2);
}

TEST_F(SchemaTest, FatalStepFailureReportsTheQueryError) {
  {
    // The file needs some content, since SQLite takes an empty one for a new database. It is
    // closed before the opening so that the text has left the buffer.
    std::FILE* garbage = std::fopen(file().c_str(), "wb");
    std::fputs("this is not a database file, just some text that is long enough to fill a header......", garbage);
    std::fclose(garbage);
  }
  // Called directly and not through open_fresh, because the error itself is what the test
  // examines.
  auto db = storage::open_database(file());
  ASSERT_FALSE(db.has_value());
  // The kind is Query because SQLite does not look at the header when it opens a file, but when
  // the first statement has to read it.
  EXPECT_EQ(db.error(), (DatabaseError{DatabaseErrorKind::Query, "file is not a database", SQLITE_NOTADB}));
  EXPECT_EQ(db.error().display(), "Query error: file is not a database");
}

// Whether another connection holds the file is read from SQLite's result code: a failure of
// another kind is never taken for one, whatever its text says.
TEST_F(SchemaTest, BusyIsToldBySqlitesResultCodeNotByText) {
  // Two connections to one file are needed to produce a real lock failure. With a busy timeout of
  // 0 the second one fails at once and does not wait for the first.
  auto db = open_fresh(file());
  auto holder = Database::open(file());
  ASSERT_TRUE(holder);
  exec(**holder, "PRAGMA busy_timeout = 0");
  exec(*db, "BEGIN EXCLUSIVE");
  auto blocked = (*holder)->execute("BEGIN IMMEDIATE");
  // Ends the exclusive lock before the check below, which may leave the test, and before the
  // second connection is used again in the table.
  exec(*db, "ROLLBACK");
  ASSERT_FALSE(blocked.has_value());

  // The text and the code are set against each other on purpose: a bare "x" with a lock code
  // counts as busy, while the usual wording without the code does not.
  const struct {
    const char* name;
    DatabaseError error;
    bool busy;
  } cases[] = {
      {"another connection holds the file", blocked.error(), true},
      {"a table locked by a statement of its own connection",
       {DatabaseErrorKind::Query, "x", SQLITE_LOCKED_SHAREDCACHE},
       true},
      {"a statement that does not parse", (*holder)->execute("SELEC 1").error(), false},
      {"the words of a busy failure without its code", DatabaseError::query("database is locked"), false},
      {"a missing record", DatabaseError::not_found("database is busy"), false},
  };
  for (const auto& one : cases) EXPECT_EQ(is_busy(one.error), one.busy) << one.name;
  // SQLite's extended codes keep the primary code in the low byte and the detail above it, so the
  // mask makes this hold for plain SQLITE_BUSY and for its extended forms.
  EXPECT_EQ(blocked.error().sqlite_code & 0xFF, SQLITE_BUSY);
}

}  // namespace
}  // namespace ferrowhistle::database
