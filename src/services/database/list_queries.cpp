/*
 * Runs fixed SELECTs over the stored tables and turns their rows into records. Nearly all the work
 * goes through collect(), which prepares a query, steps it and passes each row to a reader
 * function. Readers take columns by position, so a SELECT list and its reader have to change
 * together. Two lists are worked on further after reading: the user's dictionary terms are
 * filtered, and voice commands get their steps parsed from JSON.
 */
#include "services/database/list_queries.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/database/records_read.h"
#include "services/database/row_readers.h"
#include "services/database/stable_ids.h"

namespace ferrowhistle::database {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::database"};

// Runs sql and maps every row with read_row; the first failure ends the whole read.
template <class ReadRow>
auto collect(Database& db, std::string_view sql, ReadRow read_row, std::size_t expected_rows = 0)
    -> Result<std::vector<typename std::invoke_result_t<ReadRow, const Statement&>::value_type>> {
  using Record = typename std::invoke_result_t<ReadRow, const Statement&>::value_type;
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  std::vector<Record> records;
  // Only a hint: 0 reserves nothing, and a number too small just lets the vector grow.
  records.reserve(expected_rows);
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return records;
    auto record = read_row(*statement);
    // Records read so far are dropped with the vector, so a caller never takes a partial list for
    // the whole table.
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
}

Result<std::pair<std::string, std::string>> read_text_pair(const Statement& row) {
  // Both columns must hold TEXT; a NULL in either fails the read.
  auto first = row.text(0);
  if (!first) return std::unexpected(first.error());
  auto second = row.text(1);
  if (!second) return std::unexpected(second.error());
  return std::pair(std::move(*first), std::move(*second));
}

}  // namespace

Result<std::vector<DictionaryTerm>> collect_dictionary_terms(Database& db, std::string_view sql) {
  return collect(db, sql, read_dictionary_term_row);
}

Result<std::vector<DictionaryTerm>> list_dictionary_terms(Database& db) {
  // Sized up front: tens of thousands of records would otherwise be moved at every doubling.
  auto rows = query_int64(db, "SELECT COUNT(*) FROM dictionary");
  if (!rows) return std::unexpected(rows.error());
  // Formatted once, on the first call, and reused afterwards.
  static const std::string sql = fmt::format("SELECT {} FROM dictionary ORDER BY term ASC", kDictionaryTermColumns);
  // The clamp keeps a negative number from turning into a huge size_t and an impossible
  // reservation.
  return collect(db, sql, read_dictionary_term_row, static_cast<std::size_t>(std::max<std::int64_t>(*rows, 0)));
}

Result<std::vector<DictionaryTerm>> list_user_dictionary_terms(Database& db) {
  auto terms = list_dictionary_terms(db);
  if (!terms) return terms;
  // A term is dropped only when it is unchanged and its id belongs to a preloaded edition. A
  // preloaded term with user_modified set stays, as does an unchanged one whose id has no edition.
  // The order by term is kept.
  std::erase_if(*terms, [](const DictionaryTerm& term) {
    return !term.user_modified && preloaded_edition_of(term.id).has_value();
  });
  return terms;
}

Result<std::vector<DeletedPreloadedTerm>> list_dictionary_tombstones(Database& db) {
  return collect(db, "SELECT id, category FROM dictionary_tombstones ORDER BY id", read_tombstone_row);
}

Result<std::vector<ExpanderSnippet>> list_expander_snippets(Database& db) {
  return collect(db,
                 "SELECT id, trigger, expansion, category, case_sensitive, enabled, created_at, spoken_name "
                 "FROM expander_snippets ORDER BY trigger ASC",
                 read_expander_snippet_row);
}

Result<std::vector<ExpanderSnippet>> query_enabled_snippets(Database& db) {
  // The same eight columns as in list_expander_snippets, since both use one reader; a column added
  // to one query has to be added to the other.
  return collect(db,
                 "SELECT id, trigger, expansion, category, case_sensitive, enabled, created_at, spoken_name "
                 "FROM expander_snippets WHERE enabled = 1 ORDER BY trigger ASC",
                 read_expander_snippet_row);
}

Result<std::vector<std::pair<std::string, std::string>>> list_seeded_shortcuts(Database& db) {
  // Rows of other kinds in preload_seeded are left out. The two columns selected become first and
  // second of the pair.
  return collect(db, "SELECT set_name, key FROM preload_seeded WHERE kind = 'shortcut' ORDER BY set_name, key",
                 read_text_pair);
}

Result<std::vector<VoiceCommand>> read_voice_command_rows(Database& db) {
  auto rows = collect(db,
                      "SELECT id, phrase, steps, enabled, created_at, updated_at FROM voice_commands "
                      "ORDER BY created_at, id",
                      read_voice_command_row);
  // A row that cannot be read still fails the whole list; only steps that do not parse are
  // skipped, further down.
  if (!rows) return std::unexpected(rows.error());
  std::vector<VoiceCommand> commands;
  commands.reserve(rows->size());
  // Taken by non-const reference so that each command can be moved out of its row.
  for (VoiceCommandRow& row : *rows) {
    auto steps = parse_voice_command_steps(row.steps_json);
    if (!steps) {
      kLog.warn("Voice command {} skipped: steps do not parse ({})", row.command.id, steps.error());
      continue;
    }
    // The reader leaves the steps as JSON text beside the command, so they are filled in here
    // before the command is handed on.
    row.command.steps = std::move(*steps);
    commands.push_back(std::move(row.command));
  }
  return commands;
}

Result<std::vector<VocabSet>> query_vocab_sets(Database& db) {
  // The inner count runs for each set, so a set without terms is listed with 0. Terms naming a set
  // that has no vocab_sets row are counted nowhere.
  return collect(db,
                 "SELECT s.name, s.active, (SELECT COUNT(*) FROM dictionary d WHERE d.vocab_set = s.name) "
                 "FROM vocab_sets s ORDER BY s.name COLLATE NOCASE ASC",
                 read_vocab_set_row);
}

Result<std::vector<PackSummary>> list_vocab_packs(Database& db) {
  // The p. before id is needed: dictionary and expander_snippets have an id column of their own,
  // and a bare id inside the subqueries would mean theirs, comparing pack_id with the wrong table.
  return collect(db,
                 "SELECT id, name, edition, sets, created_at, imported_at, "
                 "(SELECT COUNT(*) FROM dictionary WHERE pack_id = p.id), "
                 "(SELECT COUNT(*) FROM expander_snippets WHERE pack_id = p.id) "
                 "FROM vocab_packs p ORDER BY imported_at DESC",
                 read_vocab_pack_row);
}

Result<std::vector<CorrectionCandidate>> list_correction_candidates(Database& db) {
  // The id settles equal updated_at values, so the order does not vary between reads.
  return collect(db,
                 "SELECT id, original, corrected, occurrence_count, auto_added, created_at, updated_at "
                 "FROM correction_candidates ORDER BY updated_at DESC, id DESC",
                 read_correction_candidate_row);
}

}  // namespace ferrowhistle::database
