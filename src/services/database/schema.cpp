/*
 * Creates the library's tables, indexes and triggers, and brings an older file to the same shape.
 * apply_schema runs the fixed list of steps and then the migrations, each of which first looks in
 * the file for what it would add, so a repeated run changes nothing that is already in place.
 * Changes that must land whole go through a transaction. Search indexes, word counts and the list
 * of unreadable rows are kept by triggers on transcriptions, whichever code writes the row.
 * fw_word_count and the fw_short_grams tokenizer are not part of SQLite and must be registered on
 * the connection beforehand.
 */
#include "services/database/schema.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "services/database/local_days.h"

namespace ferrowhistle::database {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::database"};

// Fatal ends apply_schema with the error. Ignored is mainly for ADD COLUMN, which has no IF NOT
// EXISTS in SQLite and so fails whenever the column is already there. It hides any other failure
// of that step too.
enum class OnFailure { Fatal, Ignored };

struct SchemaStep {
  std::string_view sql;
  OnFailure on_failure;
};

// transcriptions_fts is an external-content FTS5 table: it holds the index and takes the text from
// transcriptions by rowid. It cannot work out by itself which words a vanished row had, so the
// delete trigger hands it the old text with the 'delete' command. dictionary already has specialty
// here, while an older file gains it from a later step; on a new file that step fails and is
// ignored.
constexpr std::string_view kCoreTables =
    "CREATE TABLE IF NOT EXISTS transcriptions (id TEXT PRIMARY KEY, text TEXT NOT NULL, source TEXT NOT NULL, "
    "duration_ms INTEGER NOT NULL, audio_length_secs REAL NOT NULL, created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, is_favorite INTEGER DEFAULT 0, tags TEXT DEFAULT '[]');"
    "CREATE INDEX IF NOT EXISTS idx_created_at ON transcriptions(created_at);"
    "CREATE INDEX IF NOT EXISTS idx_is_favorite ON transcriptions(is_favorite);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS transcriptions_fts USING fts5(text, content='transcriptions', "
    "content_rowid='rowid');"
    "CREATE TRIGGER IF NOT EXISTS transcriptions_ai AFTER INSERT ON transcriptions BEGIN "
    "INSERT INTO transcriptions_fts(rowid, text) VALUES (new.rowid, new.text); END;"
    "CREATE TRIGGER IF NOT EXISTS transcriptions_ad AFTER DELETE ON transcriptions BEGIN "
    "INSERT INTO transcriptions_fts(transcriptions_fts, rowid, text) VALUES('delete', old.rowid, old.text); END;"
    // transcriptions_au: migrate_text_update_trigger.
    "CREATE TABLE IF NOT EXISTS dictionary (id TEXT PRIMARY KEY, term TEXT NOT NULL, alternatives TEXT DEFAULT '[]', "
    "category TEXT DEFAULT 'general', use_in_prompt INTEGER DEFAULT 1, specialty TEXT DEFAULT 'general', "
    "created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_dict_category ON dictionary(category);"
    "CREATE TABLE IF NOT EXISTS expander_snippets (id TEXT PRIMARY KEY, trigger TEXT NOT NULL UNIQUE, "
    "expansion TEXT NOT NULL, category TEXT DEFAULT 'general', case_sensitive INTEGER DEFAULT 1, "
    "enabled INTEGER DEFAULT 1, created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_expander_trigger ON expander_snippets(trigger);";

// The index only needs rewriting when the text changes; a favourite toggle leaves it alone.
constexpr std::string_view kTextUpdateTrigger =
    "CREATE TRIGGER transcriptions_au AFTER UPDATE OF text ON transcriptions BEGIN "
    "INSERT INTO transcriptions_fts(transcriptions_fts, rowid, text) VALUES('delete', old.rowid, old.text); "
    "INSERT INTO transcriptions_fts(rowid, text) VALUES (new.rowid, new.text); END;";

// Every writer goes through these triggers, so the stored count always equals fw_word_count(text),
// whichever release wrote the row. The count is kept only so the statistics need not decode every
// text; UPDATE OF text keeps the inner UPDATE from firing them again.
constexpr std::string_view kWordCountColumn =
    "ALTER TABLE transcriptions ADD COLUMN word_count INTEGER NOT NULL DEFAULT 0;"
    "CREATE TRIGGER IF NOT EXISTS transcriptions_word_count_ai AFTER INSERT ON transcriptions BEGIN "
    "UPDATE transcriptions SET word_count = fw_word_count(new.text) WHERE rowid = new.rowid; END;"
    "CREATE TRIGGER IF NOT EXISTS transcriptions_word_count_au AFTER UPDATE OF text ON transcriptions BEGIN "
    "UPDATE transcriptions SET word_count = fw_word_count(new.text) WHERE rowid = new.rowid; END;"
    "UPDATE transcriptions SET word_count = fw_word_count(text);";

// Lets every statistics window read its sums from the index alone.
constexpr std::string_view kStatisticsIndex =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_stats ON transcriptions(created_at, word_count, duration_ms, "
    "audio_length_secs);";

// The unique index compares without regard to case, so "Teh" and "teh" are one candidate and a
// plain second INSERT is refused. NOCASE folds ASCII letters only: "É" and "é" remain two. The
// default timestamps are UTC, in the form "YYYY-MM-DD HH:MM:SS".
constexpr std::string_view kCorrectionCandidates =
    "CREATE TABLE IF NOT EXISTS correction_candidates (id INTEGER PRIMARY KEY AUTOINCREMENT, original TEXT NOT NULL, "
    "corrected TEXT NOT NULL, occurrence_count INTEGER DEFAULT 1, auto_added INTEGER DEFAULT 0, "
    "created_at TEXT DEFAULT (datetime('now')), updated_at TEXT DEFAULT (datetime('now')));"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_correction_original ON correction_candidates(original COLLATE NOCASE);";

// The key of preload_seeded spans kind, set and key, so the same key may be recorded once in each
// set. Its columns from snippet_id on are added by later steps, for new and older files alike.
constexpr std::string_view kPreloadTables =
    "CREATE TABLE IF NOT EXISTS dictionary_tombstones (id TEXT PRIMARY KEY, category TEXT NOT NULL, "
    "created_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS preload_seeded (kind TEXT NOT NULL, set_name TEXT NOT NULL, key TEXT NOT NULL, "
    "PRIMARY KEY (kind, set_name, key));"
    "CREATE TABLE IF NOT EXISTS fw_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// A counter that tells whether the dictionary has changed. CHECK (id = 1) allows a single row, and
// INSERT OR IGNORE keeps the stored number when the step runs again. SQLite triggers fire per row,
// so deleting 50 terms raises it by 50; compare versions for equality and do not read them as a
// number of edits. A rolled-back change takes its increase back with it.
constexpr std::string_view kDictionaryVersion =
    "CREATE TABLE IF NOT EXISTS dictionary_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO dictionary_version (id, version) VALUES (1, 0);"
    "CREATE TRIGGER IF NOT EXISTS dictionary_version_insert AFTER INSERT ON dictionary BEGIN "
    "UPDATE dictionary_version SET version = version + 1 WHERE id = 1; END;"
    "CREATE TRIGGER IF NOT EXISTS dictionary_version_update AFTER UPDATE ON dictionary BEGIN "
    "UPDATE dictionary_version SET version = version + 1 WHERE id = 1; END;"
    "CREATE TRIGGER IF NOT EXISTS dictionary_version_delete AFTER DELETE ON dictionary BEGIN "
    "UPDATE dictionary_version SET version = version + 1 WHERE id = 1; END;";

// The seq column is left out on purpose of this text: migrate_audit_log_seq adds it, so new and
// older files get it by the same path.
constexpr std::string_view kAuditLog =
    "CREATE TABLE IF NOT EXISTS audit_log (id TEXT PRIMARY KEY, event_type TEXT NOT NULL, engine TEXT NOT NULL, "
    "edition TEXT NOT NULL, audio_source TEXT NOT NULL, audio_duration_secs REAL, word_count INTEGER, "
    "model_path TEXT NOT NULL, network_status TEXT NOT NULL DEFAULT 'no_outbound', app_version TEXT NOT NULL, "
    "os_version TEXT NOT NULL, checksum TEXT NOT NULL, created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_audit_created_at ON audit_log(created_at);"
    "CREATE INDEX IF NOT EXISTS idx_audit_event_type ON audit_log(event_type);";

// The Library's starred view and its search by file name read only their own rows.
constexpr std::string_view kLibraryViewIndexes =
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_starred ON transcriptions(created_at) WHERE is_favorite != 0;"
    "CREATE INDEX IF NOT EXISTS idx_transcriptions_imported ON transcriptions(source) "
    "WHERE substr(source, 1, 5) = 'file:';";

// An index of the transcriptions' text kept by triggers. An older file gains it empty and has it
// filled in the background a slice of rows at a time (fill_search_indexes); the triggers keep the
// rows up to where it has got, and every row once it is complete, in step with the table.
struct FilledIndex {
  // Also the prefix of the _filled table and of the _ai, _ad and _au triggers. It is placed in the
  // SQL unquoted, so it must be a plain identifier.
  std::string_view name;
  // Extra fts5 arguments, placed in the CREATE statement as they stand.
  std::string_view options;
};

// Text anywhere in a transcription, from an index of every three characters of it.
constexpr FilledIndex kSubstringIndex{"transcriptions_substring", "tokenize='trigram'"};
// One or two characters anywhere: only which rows hold each character and pair of characters.
constexpr FilledIndex kShortIndex{"transcriptions_short", "tokenize='fw_short_grams', detail='none', columnsize=0"};

// upto is the highest rowid the triggers look after. In an empty library it starts at the largest
// 64-bit integer, so new rows are indexed at once; otherwise it starts at the smallest and rises
// with the filling. With upto at 500, an edit of row 300 is indexed now, while a new row 501 is
// left to the filling. The same test keeps a 'delete' from being sent for a row that was never
// indexed, which would damage an FTS5 index. There is no IF NOT EXISTS, so the caller must check
// first.
std::string filled_index_sql(const FilledIndex& index) {
  return fmt::format(
      "CREATE VIRTUAL TABLE {0} USING fts5(text, content='transcriptions', content_rowid='rowid', {1});"
      "CREATE TABLE {0}_filled (upto INTEGER NOT NULL);"
      "INSERT INTO {0}_filled (upto) VALUES (CASE WHEN EXISTS (SELECT 1 FROM transcriptions) "
      "THEN -9223372036854775808 ELSE 9223372036854775807 END);"
      "CREATE TRIGGER {0}_ai AFTER INSERT ON transcriptions WHEN new.rowid <= (SELECT upto FROM {0}_filled) BEGIN "
      "INSERT INTO {0}(rowid, text) VALUES (new.rowid, new.text); END;"
      "CREATE TRIGGER {0}_ad AFTER DELETE ON transcriptions WHEN old.rowid <= (SELECT upto FROM {0}_filled) BEGIN "
      "INSERT INTO {0}({0}, rowid, text) VALUES ('delete', old.rowid, old.text); END;"
      "CREATE TRIGGER {0}_au AFTER UPDATE OF text ON transcriptions "
      "WHEN old.rowid <= (SELECT upto FROM {0}_filled) BEGIN "
      "INSERT INTO {0}({0}, rowid, text) VALUES ('delete', old.rowid, old.text); "
      "INSERT INTO {0}(rowid, text) VALUES (new.rowid, new.text); END;",
      index.name, index.options);
}

// Rows the Library cannot read whole (a value of another kind in a column it reads), counted from
// their own small index.
constexpr std::string_view kUnreadableCondition =
    "typeof(id) != 'text' OR typeof(text) != 'text' OR typeof(source) != 'text' OR typeof(duration_ms) != 'integer' "
    "OR typeof(audio_length_secs) NOT IN ('real', 'integer') OR typeof(created_at) != 'text' "
    "OR typeof(updated_at) != 'text' OR typeof(is_favorite) != 'integer' OR typeof(tags) != 'text' "
    "OR typeof(target_app) NOT IN ('text', 'null')";

// The rowids of the rows the Library cannot read whole, kept by triggers up to where their filling
// has got (every row once it is complete), so that a count of them reads these few rows. An older
// library that has the index of them fills it at once from that index; one without has it filled
// in the background with the search indexes. A trigger reads the written row again by rowid, so the
// condition stays the one above; word_count is the one column it leaves out.
constexpr std::string_view kUnreadableRows =
    "CREATE TABLE transcriptions_unreadable (row INTEGER PRIMARY KEY);"
    "CREATE TABLE transcriptions_unreadable_filled (upto INTEGER NOT NULL);"
    "INSERT INTO transcriptions_unreadable_filled (upto) VALUES (CASE WHEN EXISTS (SELECT 1 FROM transcriptions) "
    "THEN -9223372036854775808 ELSE 9223372036854775807 END);"
    "CREATE TRIGGER transcriptions_unreadable_ai AFTER INSERT ON transcriptions "
    "WHEN new.rowid <= (SELECT upto FROM transcriptions_unreadable_filled) BEGIN "
    "INSERT OR IGNORE INTO transcriptions_unreadable (row) SELECT rowid FROM transcriptions "
    "WHERE rowid = new.rowid AND ({0}); END;"
    "CREATE TRIGGER transcriptions_unreadable_ad AFTER DELETE ON transcriptions "
    "WHEN old.rowid <= (SELECT upto FROM transcriptions_unreadable_filled) BEGIN "
    "DELETE FROM transcriptions_unreadable WHERE row = old.rowid; END;"
    "CREATE TRIGGER transcriptions_unreadable_au AFTER UPDATE OF id, text, source, duration_ms, audio_length_secs, "
    "created_at, updated_at, is_favorite, tags, target_app ON transcriptions "
    "WHEN MIN(old.rowid, new.rowid) <= (SELECT upto FROM transcriptions_unreadable_filled) BEGIN "
    "DELETE FROM transcriptions_unreadable WHERE row = old.rowid; "
    "INSERT OR IGNORE INTO transcriptions_unreadable (row) SELECT rowid FROM transcriptions "
    "WHERE rowid = new.rowid AND rowid <= (SELECT upto FROM transcriptions_unreadable_filled) AND ({0}); END;";

// An older library's index of the rows, read through that index alone.
constexpr std::string_view kUnreadableRowsFromIndex =
    "INSERT INTO transcriptions_unreadable (row) SELECT rowid FROM transcriptions "
    "INDEXED BY idx_transcriptions_unreadable WHERE {0};"
    "UPDATE transcriptions_unreadable_filled SET upto = 9223372036854775807;";

// The order is part of the file format: an older file gains its columns in this order.
constexpr SchemaStep kSteps[] = {
    {kCoreTables, OnFailure::Fatal},
    {"ALTER TABLE transcriptions ADD COLUMN target_app TEXT DEFAULT '';", OnFailure::Ignored},
    {"CREATE INDEX IF NOT EXISTS idx_target_app ON transcriptions(target_app);", OnFailure::Fatal},
    {"ALTER TABLE dictionary ADD COLUMN specialty TEXT DEFAULT 'general';", OnFailure::Ignored},
    {"CREATE INDEX IF NOT EXISTS idx_dict_specialty ON dictionary(specialty);", OnFailure::Ignored},
    {kCorrectionCandidates, OnFailure::Fatal},
    {kPreloadTables, OnFailure::Fatal},
    {"ALTER TABLE dictionary ADD COLUMN user_modified INTEGER DEFAULT 0;", OnFailure::Ignored},
    {"ALTER TABLE dictionary ADD COLUMN vocab_set TEXT NOT NULL DEFAULT '';", OnFailure::Ignored},
    {"CREATE TABLE IF NOT EXISTS vocab_sets (name TEXT PRIMARY KEY, active INTEGER NOT NULL DEFAULT 1, "
     "created_at TEXT NOT NULL);",
     OnFailure::Fatal},
    {"CREATE TABLE IF NOT EXISTS voice_commands (id TEXT PRIMARY KEY, phrase TEXT NOT NULL, steps TEXT NOT NULL, "
     "enabled INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);",
     OnFailure::Fatal},
    {"ALTER TABLE dictionary ADD COLUMN pack_id TEXT NOT NULL DEFAULT '';", OnFailure::Ignored},
    {"ALTER TABLE expander_snippets ADD COLUMN pack_id TEXT NOT NULL DEFAULT '';", OnFailure::Ignored},
    {"CREATE TABLE IF NOT EXISTS vocab_packs (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
     "edition TEXT NOT NULL DEFAULT '', sets TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL DEFAULT '', "
     "imported_at TEXT NOT NULL);",
     OnFailure::Fatal},
    {"ALTER TABLE preload_seeded ADD COLUMN snippet_id TEXT;", OnFailure::Ignored},
    {"ALTER TABLE preload_seeded ADD COLUMN seeded_expansion TEXT;", OnFailure::Ignored},
    {"ALTER TABLE preload_seeded ADD COLUMN seeded_category TEXT;", OnFailure::Ignored},
    {"ALTER TABLE preload_seeded ADD COLUMN seeded_case INTEGER;", OnFailure::Ignored},
    {"ALTER TABLE preload_seeded ADD COLUMN seeded_enabled INTEGER;", OnFailure::Ignored},
    {"ALTER TABLE preload_seeded ADD COLUMN seeded_spoken_name TEXT;", OnFailure::Ignored},
    {kDictionaryVersion, OnFailure::Fatal},
    {kAuditLog, OnFailure::Fatal},
    {kLibraryViewIndexes, OnFailure::Fatal},
};

// True if the query yields at least one row. Despite the name it also serves to look for tables
// and indexes, and to ask whether a table has rows.
Result<bool> has_column(Database& db, std::string_view pragma_query) {
  auto statement = db.prepare(pragma_query);
  if (!statement) return std::unexpected(statement.error());
  return statement->step();
}

// Whether the file has the index of unreadable rows with this very condition, which can then be
// read instead of every row.
Result<bool> has_index_of_unreadable_rows(Database& db) {
  // sqlite_master keeps the CREATE text as it was written, so the end of it can be compared with
  // the condition. The name alone would not do: a partial index serves only a query whose WHERE
  // implies its own condition, and INDEXED BY makes the statement fail when the index cannot be
  // used.
  auto index = db.prepare(
      "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_transcriptions_unreadable' "
      "AND substr(sql, -length(?1)) = ?1");
  if (!index) return std::unexpected(index.error());
  if (auto bound = index->bind_text(1, kUnreadableCondition); !bound) return std::unexpected(bound.error());
  return index->step();
}

// Each entry is a trigger, its spoken name and the expansion. migrate_snippet_spoken_names
// compares the expansion with the stored text character by character, so changing even a line
// break here means that older files no longer match and their shortcut stays without a name.
constexpr BuiltinSpokenName kBuiltinSpokenNames[] = {
    {"/soap", "soap note", "Subjective:\n\nObjective:\n\nAssessment:\n\nPlan:\n"},
    {"/hpi", "history of present illness",
     "History of Present Illness:\nThe patient is a {age}-year-old {sex} who presents with {chief_complaint}. "
     "Onset was {onset}. The condition is described as {quality} in nature, rated {severity}/10 in severity. "
     "{aggravating_factors} aggravate the condition, while {relieving_factors} provide relief. "
     "Associated symptoms include {associated_symptoms}."},
    {"/ros", "review of systems",
     "Review of Systems:\nGeneral: No fever, chills, or weight changes.\n"
     "HEENT: No headache, vision changes, or hearing loss.\n"
     "Cardiovascular: No chest pain, palpitations, or edema.\n"
     "Respiratory: No cough, dyspnea, or wheezing.\n"
     "GI: No nausea, vomiting, diarrhea, or abdominal pain.\n"
     "GU: No dysuria, frequency, or hematuria.\n"
     "Musculoskeletal: No joint pain or swelling.\n"
     "Neurological: No numbness, tingling, or weakness.\n"
     "Psychiatric: No depression or anxiety."},
    {"/pe", "physical exam",
     "Physical Examination:\nVitals: See flowsheet.\n"
     "General: Alert and oriented, no acute distress.\n"
     "HEENT: Normocephalic, atraumatic. PERRLA. Oropharynx clear.\n"
     "Neck: Supple, no lymphadenopathy.\n"
     "Cardiovascular: Regular rate and rhythm, no murmurs.\n"
     "Lungs: Clear to auscultation bilaterally.\n"
     "Abdomen: Soft, non-tender, non-distended, normoactive bowel sounds.\n"
     "Extremities: No edema, pulses intact.\n"
     "Skin: Warm, dry, intact."},
    {"/vitals", "vitals", "Vitals: BP {bp}, HR {hr}, RR {rr}, Temp {temp}, SpO2 {spo2}%, Weight {weight}."},
    {"/rx", "prescription",
     "Medication: {medication}\nDose: {dose}\nRoute: {route}\nFrequency: {frequency}\nDuration: {duration}\n"
     "Refills: {refills}\nInstructions: {instructions}"},
    {"/datenote", "date of service",
     "Date of Service: %date%\nProvider: {provider_name}\nPatient: {patient_name}\nMRN: {mrn}"},
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const BuiltinSpokenName> builtin_spoken_names() { return kBuiltinSpokenNames; }

// Continues after the highest number in use: if that is 7 and three rows have none, they get 8, 9
// and 10, oldest first, with rowid deciding between equal times. An empty table counts as 0, so
// numbering starts at 1. It opens no transaction itself; the caller must hold one, or a failure
// midway would leave only some rows numbered.
Status number_audit_log_rows(Database& db) {
  auto highest = query_int64(db, "SELECT COALESCE(MAX(seq), 0) FROM audit_log");
  if (!highest) return std::unexpected(highest.error());
  std::vector<std::int64_t> rowids;
  {
    // The rowids are gathered first and the statement is closed by the end of this block, because
    // the updates below change seq, the very column this query filters on.
    auto select = db.prepare("SELECT rowid FROM audit_log WHERE seq IS NULL ORDER BY created_at ASC, rowid ASC");
    if (!select) return std::unexpected(select.error());
    while (true) {
      auto row = select->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto rowid = select->int64(0);
      if (!rowid) return std::unexpected(rowid.error());
      rowids.push_back(*rowid);
    }
  }
  auto update = db.prepare("UPDATE audit_log SET seq = ?1 WHERE rowid = ?2");
  if (!update) return std::unexpected(update.error());
  for (std::size_t k = 0; k < rowids.size(); ++k) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. On the first pass
    // the reset has no effect.
    update->reset();
    if (auto bound = update->bind_int64(1, *highest + 1 + static_cast<std::int64_t>(k)); !bound) return bound;
    if (auto bound = update->bind_int64(2, rowids[k]); !bound) return bound;
    if (auto done = update->run(); !done) return done;
  }
  return {};
}

Status migrate_audit_log_seq(Database& db) {
  auto present = has_column(db, "SELECT 1 FROM pragma_table_info('audit_log') WHERE name = 'seq'");
  if (!present) return std::unexpected(present.error());
  if (!*present) {
    if (auto added = db.execute("ALTER TABLE audit_log ADD COLUMN seq INTEGER;"); !added) return added;
  }
  // Asked on each run, not only when the column is new: rows stored without a seq are numbered the
  // next time, and a run that stopped after adding the column is completed.
  auto unnumbered = query_int64(db, "SELECT COUNT(*) FROM audit_log WHERE seq IS NULL");
  if (!unnumbered) return std::unexpected(unnumbered.error());
  if (*unnumbered > 0) {
    // IMMEDIATE takes the write lock before the highest number is read, so no other connection can
    // use the same numbers in between.
    if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return begun;
    if (auto numbered = number_audit_log_rows(db); !numbered) {
      (void)db.execute("ROLLBACK");
      return numbered;
    }
    if (auto committed = db.execute("COMMIT"); !committed) {
      (void)db.execute("ROLLBACK");
      return committed;
    }
    kLog.info("Audit log: assigned sequence numbers to {} entries", *unnumbered);
  }
  // Outside the branch, so that a file with nothing to number gets the index too; by now the
  // column is sure to exist.
  return db.execute("CREATE INDEX IF NOT EXISTS idx_audit_seq ON audit_log(seq);");
}

// Runs one or more statements as a unit and returns the error that stopped them, not the outcome
// of the rollback. SQLite does not nest BEGIN, so neither the caller nor the SQL may have a
// transaction of its own.
Status in_transaction(Database& db, std::string_view sql) {
  if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return begun;
  if (auto done = db.execute(sql); !done) {
    (void)db.execute("ROLLBACK");
    return done;
  }
  // A COMMIT can fail, for instance on a busy file, and leave the transaction open; without the
  // rollback the next BEGIN would fail.
  if (auto committed = db.execute("COMMIT"); !committed) {
    (void)db.execute("ROLLBACK");
    return committed;
  }
  return {};
}

// Recognises the trigger by its stored text. One that fires on an update of any column lacks these
// words and counts as outdated, as does a missing one. kTextUpdateTrigger must keep exactly this
// wording, or the trigger would be replaced on each run.
Result<bool> text_update_trigger_is_current(Database& db) {
  auto current = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'transcriptions_au'");
  if (!current) return std::unexpected(current.error());
  auto row = current->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return false;
  auto sql = current->text(0);
  return sql && sql->find("AFTER UPDATE OF text ON") != std::string::npos;
}

Status migrate_text_update_trigger(Database& db) {
  auto current = text_update_trigger_is_current(db);
  if (!current) return std::unexpected(current.error());
  if (*current) return {};
  // DROP and CREATE share a transaction so that no write can slip in while the trigger is gone and
  // leave the index with old text. IF EXISTS covers a new file, where kCoreTables does not create
  // it.
  return in_transaction(db, std::string("DROP TRIGGER IF EXISTS transcriptions_au;") + std::string(kTextUpdateTrigger));
}

Status migrate_transcription_word_counts(Database& db) {
  auto present = has_column(db, "SELECT 1 FROM pragma_table_info('transcriptions') WHERE name = 'word_count'");
  if (!present) return std::unexpected(present.error());
  if (!*present) {
    // Column, triggers and the count of the existing rows land together or not at all.
    if (auto added = in_transaction(db, kWordCountColumn); !added) return added;
    // The fill of the existing rows is the last statement in kWordCountColumn that changes rows,
    // so this is the number of transcriptions counted.
    if (const std::int64_t counted = db.changes(); counted > 0) {
      kLog.info("Library: counted the words of {} transcriptions", counted);
    }
  }
  // The index names word_count, so it must wait for the column. It is also created for files that
  // already had the column.
  return db.execute(kStatisticsIndex);
}

// The column itself marks the work as done. Names are filled in only by the run that adds it, so a
// name that is emptied later is not put back.
Status migrate_snippet_spoken_names(Database& db) {
  auto present = has_column(db, "SELECT 1 FROM pragma_table_info('expander_snippets') WHERE name = 'spoken_name'");
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  if (auto added = db.execute("ALTER TABLE expander_snippets ADD COLUMN spoken_name TEXT NOT NULL DEFAULT '';");
      !added) {
    return added;
  }
  for (const BuiltinSpokenName& entry : kBuiltinSpokenNames) {
    // A failed fill only leaves that shortcut without a spoken name.
    auto update = db.prepare(
        "UPDATE expander_snippets SET spoken_name = ?1 WHERE trigger = ?2 AND expansion = ?3 AND spoken_name = ''");
    // The expansion is part of the match, so a built-in shortcut whose text was changed gets no
    // name. Trouble with one entry moves on to the next instead of failing the migration.
    if (!update) continue;
    if (!update->bind_text(1, entry.spoken_name) || !update->bind_text(2, entry.trigger) ||
        !update->bind_text(3, entry.expansion)) {
      continue;
    }
    (void)update->run();
  }
  return {};
}

// Lets other queries use the identical text, which SQLite needs in order to answer them from the
// partial index.
std::string_view unreadable_transcription_condition() { return kUnreadableCondition; }

// The _filled table is the sign that the index exists. It is created in the same transaction as
// the index and its triggers, so finding it means the whole set is there.
Status add_filled_index(Database& db, const FilledIndex& index) {
  auto present = has_column(db, fmt::format("SELECT 1 FROM sqlite_master WHERE name = '{}_filled'", index.name));
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  return in_transaction(db, filled_index_sql(index));
}

// Each index has its own transaction and its own sign, so if the second fails the first stays, and
// the next run adds only what is lacking.
Status add_search_indexes(Database& db) {
  if (auto added = add_filled_index(db, kSubstringIndex); !added) return added;
  return add_filled_index(db, kShortIndex);
}

Status add_unreadable_rows(Database& db) {
  auto present = has_column(db, "SELECT 1 FROM sqlite_master WHERE name = 'transcriptions_unreadable_filled'");
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  // Decides how the table gets its first rows. Without a matching index, a library that has
  // transcriptions starts with upto at the smallest integer and waits for the filling.
  auto indexed = has_index_of_unreadable_rows(db);
  if (!indexed) return std::unexpected(indexed.error());
  std::string sql = fmt::format(kUnreadableRows, kUnreadableCondition);
  // Appended to the same transaction: the rows are copied and upto jumps to the largest integer
  // together, so the triggers cover the whole table from the moment it exists.
  if (*indexed) sql += fmt::format(kUnreadableRowsFromIndex, kUnreadableCondition);
  return in_transaction(db, sql);
}

// The condition must remain the very end of this statement, because has_index_of_unreadable_rows
// compares the tail of the stored text with it.
Status add_unreadable_index(Database& db) {
  return db.execute("CREATE INDEX IF NOT EXISTS idx_transcriptions_unreadable ON transcriptions(created_at) WHERE " +
                    std::string(kUnreadableCondition));
}

// Looks at the name only; has_index_of_unreadable_rows also compares the condition.
Result<bool> has_unreadable_index(Database& db) {
  return has_column(db, "SELECT 1 FROM sqlite_master WHERE name = 'idx_transcriptions_unreadable'");
}

// The single entry point, to be called with no transaction open, since the migrations begin their
// own. The steps come first because the migrations rely on their tables and columns; the condition
// for unreadable rows, for example, names target_app. A failure returns at once and keeps what was
// already committed, and the next run goes on from there.
Status apply_schema(Database& db) {
  for (const SchemaStep& step : kSteps) {
    auto done = db.execute(step.sql);
    if (!done && step.on_failure == OnFailure::Fatal) return done;
  }
  if (auto numbered = migrate_audit_log_seq(db); !numbered) return numbered;
  if (auto named = migrate_snippet_spoken_names(db); !named) return named;
  // The trigger first: the count fill below updates every row, which must not rewrite the index.
  if (auto trigger = migrate_text_update_trigger(db); !trigger) return trigger;
  if (auto counted = migrate_transcription_word_counts(db); !counted) return counted;
  if (auto added = add_search_indexes(db); !added) return added;
  if (auto added = add_unreadable_rows(db); !added) return added;
  // The release before this one counts damaged rows through this index and builds it where it is
  // missing in one write over every row; in a library without rows it costs nothing.
  auto rows = has_column(db, "SELECT 1 FROM transcriptions LIMIT 1");
  if (!rows) return std::unexpected(rows.error());
  // In a library with rows the index is neither built nor removed here, so opening a large file
  // does not pay for a pass over the table.
  if (!*rows) {
    if (auto indexed = add_unreadable_index(db); !indexed) return indexed;
  }
  // The triggers read word_count; the table is filled by refresh_local_days.
  return apply_local_days_schema(db);
}

}  // namespace ferrowhistle::database
