#pragma once
// The schema of the database file and the steps that bring an older file up to date. The steps
// run on every start: creations are conditional, column additions may fail harmlessly, and the
// two data migrations check for their column first.
#include <span>
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::database {

// Runs every step in order; the first failing fatal step ends the run with its Query error.
Status apply_schema(Database& db);

// Numbers audit entries that have no seq yet (after the highest number, oldest first, ties by
// rowid) and adds the seq column and its index when missing.
Status migrate_audit_log_seq(Database& db);
Status number_audit_log_rows(Database& db);

// Adds expander_snippets.spoken_name; in the run that adds it, gives the built-in shortcuts whose
// trigger and expansion are unchanged their spoken name.
Status migrate_snippet_spoken_names(Database& db);

// Creates the full-text update trigger, firing only when the text changes; replaces the form of
// older files that fired on every UPDATE.
Status migrate_text_update_trigger(Database& db);

// Adds transcriptions.word_count with the triggers that keep it equal to fw_word_count(text),
// counts the existing rows in the same transaction, and adds the statistics index.
Status migrate_transcription_word_counts(Database& db);

// Adds the indexes of text anywhere in a transcription (three characters or more, and one or two),
// each with its triggers: empty, and marked to be filled, when the library has rows
// (fill_search_indexes).
Status add_search_indexes(Database& db);

// The table of the rows the Library cannot read whole, with its triggers: filled at once in a
// library without rows or with the index of them below, otherwise marked to be filled with the
// search indexes (fill_search_indexes).
Status add_unreadable_rows(Database& db);

// The index of rows the Library cannot read whole that the release before this one made; made at
// once in a library without rows, never built over existing rows.
Status add_unreadable_index(Database& db);
Result<bool> has_unreadable_index(Database& db);

// What makes a transcription row one the Library cannot read whole.
std::string_view unreadable_transcription_condition();

struct BuiltinSpokenName {
  std::string_view trigger;
  std::string_view spoken_name;
  std::string_view expansion;
};
std::span<const BuiltinSpokenName> builtin_spoken_names();

}  // namespace ferrowhistle::database
