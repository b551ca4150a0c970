/*
 * Writes lists of shortcuts to expander_snippets, either as a built-in set that keeps a history of
 * what was offered or as an import that only tallies results. Both entry points turn their inputs
 * into records first, then take the database lock and open a transaction, inside which seed_set or
 * import_records walks the records in list order. The two loops share the spoken-name index, the
 * ignoring SnippetInsert and the trigger lookup. Seeding also reads preload_seeded before its loop
 * and adds to it in each pass that is not skipped, so a later call passes over those triggers.
 * Database errors end the loop and come back as one sentence.
 */
#include "services/expander/preloaded_shortcuts.h"

#include <fmt/format.h>

#include <optional>
#include <unordered_set>

#include "services/database/transaction.h"
#include "services/expander/snippet_limits.h"
#include "services/expander/snippet_rows.h"
#include "services/expander/spoken_names.h"
#include "util/trim.h"

namespace ferrowhistle::expander {
namespace {

using database::Database;
using database::ExpanderSnippet;
using database::Result;
using database::Statement;

// Collects the triggers recorded for this set alone; the same trigger offered under another set
// name does not count. An empty result means that the set has no records, which seed_set takes as
// the cue to look for an earlier seeding.
Result<std::unordered_set<std::string>> offered_keys(Database& db, std::string_view set_name) {
  auto statement = db.prepare("SELECT key FROM preload_seeded WHERE kind = 'shortcut' AND set_name = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, set_name); !bound) return std::unexpected(bound.error());
  std::unordered_set<std::string> keys;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return keys;
    auto key = statement->text(0);
    if (!key) return std::unexpected(key.error());
    keys.insert(std::move(*key));
  }
}

// A set without records whose list meets a stored shortcut of the same trigger and category was
// seeded by a version that kept no records. A failing check counts as no match.
bool seeded_before_records(Database& db, const std::vector<ExpanderSnippet>& records) {
  // The category is compared as well, so that a shortcut of the user's own that happens to share a
  // trigger but sits in another category does not mark the whole set as seeded.
  auto statement = db.prepare("SELECT 1 FROM expander_snippets WHERE trigger = ?1 AND category = ?2");
  if (!statement) return false;
  for (const ExpanderSnippet& record : records) {
    // One match is enough to decide for the whole list, so the loop stops at the first.
    statement->reset();
    if (!statement->bind_text(1, record.trigger) || !statement->bind_text(2, record.category)) continue;
    if (auto row = statement->step(); row && *row) return true;
  }
  return false;
}

// Records the offered trigger, with the snapshot of the row inserted for it (none: NULLs).
database::Status record_offer(Statement& statement, std::string_view set_name, std::string_view trigger,
                              const ExpanderSnippet* inserted) {
  statement.reset();
  for (auto bound : {statement.bind_text(1, set_name), statement.bind_text(2, trigger)}) {
    if (!bound) return bound;
  }
  // SQLite keeps bound values across a reset, so the six snapshot parameters are nulled first.
  // Otherwise a trigger offered without an insert could be stored with the snapshot of the record
  // before it.
  for (int index = 3; index <= 8; ++index) {
    if (auto bound = statement.bind_null(index); !bound) return bound;
  }
  if (inserted != nullptr) {
    for (auto bound :
         {statement.bind_text(3, inserted->id), statement.bind_text(4, inserted->expansion),
          statement.bind_text(5, inserted->category), statement.bind_int64(6, inserted->case_sensitive ? 1 : 0),
          statement.bind_int64(7, inserted->enabled ? 1 : 0), statement.bind_text(8, inserted->spoken_name)}) {
      if (!bound) return bound;
    }
  }
  return statement.run();
}

// Works through one set inside the caller's transaction. Example: if "a" is recorded and the list
// holds "a" and "b", "a" is skipped and "b" is inserted and recorded, unless the user already has
// "b", in which case it is recorded with a NULL snapshot and not counted.
Result<std::int64_t> seed_set(Database& db, std::string_view set_name, std::vector<ExpanderSnippet>& records) {
  auto offered = offered_keys(db, set_name);
  if (!offered) return std::unexpected(offered.error());
  // The stored shortcuts are only consulted when the set has no records at all. This must be
  // settled before the loop, because the loop itself inserts rows that would match the list.
  const bool seeded_earlier = offered->empty() && seeded_before_records(db, records);
  auto index = query_spoken_names(db);
  if (!index) return std::unexpected(index.error());
  auto insert = SnippetInsert::prepare(db, OnTriggerTaken::Ignore);
  if (!insert) return std::unexpected(insert.error());
  auto offer = db.prepare(
      "INSERT OR IGNORE INTO preload_seeded (kind, set_name, key, snippet_id, seeded_expansion, seeded_category, "
      "seeded_case, seeded_enabled, seeded_spoken_name) VALUES ('shortcut', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!offer) return std::unexpected(offer.error());

  std::int64_t inserted_count = 0;
  for (ExpanderSnippet& record : records) {
    if (offered->contains(record.trigger)) continue;
    bool inserted = false;
    // For a set seeded earlier nothing is inserted: a list of three with one match records three
    // triggers with NULL snapshots and returns 0.
    if (!seeded_earlier) {
      auto exists = trigger_exists(db, record.trigger);
      if (!exists) return std::unexpected(exists.error());
      // A trigger the user already has keeps its row; the built-in claims no name.
      record.spoken_name = *exists ? std::string() : spoken_name_taken(*index, record.trigger, record.spoken_name).name;
      auto written = insert->run(record);
      if (!written) return std::unexpected(written.error());
      inserted = *written;
      if (inserted) ++inserted_count;
    }
    // The offer is recorded whether or not a row was written; without that, a trigger the user
    // already had would be offered again once they deleted their own shortcut.
    if (auto recorded = record_offer(*offer, set_name, record.trigger, inserted ? &record : nullptr); !recorded) {
      return std::unexpected(recorded.error());
    }
  }
  return inserted_count;
}

// Each element leaves the loop through exactly one counter, while a database error abandons the
// tally. Validity is tested before duplication, so an unusable element whose trigger is also
// stored counts as invalid.
Result<SnippetImportSummary> import_records(Database& db, std::vector<ExpanderSnippet>& records) {
  auto index = query_spoken_names(db);
  if (!index) return std::unexpected(index.error());
  auto insert = SnippetInsert::prepare(db, OnTriggerTaken::Ignore);
  if (!insert) return std::unexpected(insert.error());
  SnippetImportSummary summary;
  for (ExpanderSnippet& record : records) {
    // Trimming comes before the length check and the lookup, so " brb " followed by "brb" gives
    // one added and one duplicate.
    record.trigger = std::string(text::trim_white_space(record.trigger));
    // The expansion is not trimmed: blanks are content. The spoken name is already cleaned.
    if (record.trigger.empty() || record.expansion.empty() ||
        refuse_snippet_texts({record.trigger, record.expansion, record.category, record.spoken_name})) {
      ++summary.invalid;
      continue;
    }
    // The lookup reads the live table on the same connection, so it also sees rows inserted
    // earlier in this loop.
    auto exists = trigger_exists(db, record.trigger);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
      ++summary.duplicates;
      continue;
    }
    const SpokenNameClaim claim = spoken_name_taken(*index, record.trigger, record.spoken_name);
    record.spoken_name = claim.name;
    auto written = insert->run(record);
    if (!written) return std::unexpected(written.error());
    // An insert that SQLite ignored in spite of the lookup is still tallied, which keeps the three
    // counters adding up to the list's length.
    if (!*written) {
      ++summary.duplicates;
      continue;
    }
    ++summary.added;
    // Counted only after the row is written, so a name dropped from a skipped element does not
    // appear in the summary.
    if (claim.dropped) ++summary.spoken_names_dropped;
  }
  return summary;
}

}  // namespace

// An ordered_json keeps the order of insertion, so the members appear in the order assigned here.
void to_json(nlohmann::ordered_json& json, const SnippetImportSummary& summary) {
  json = nlohmann::ordered_json::object();
  json["added"] = summary.added;
  json["duplicates"] = summary.duplicates;
  json["invalid"] = summary.invalid;
  json["spoken_names_dropped"] = summary.spoken_names_dropped;
}

std::expected<std::int64_t, std::string> seed_preloaded_snippets(const DatabaseSlot& db_slot, std::string_view set_name,
                                                                 const std::vector<BatchSnippetInput>& inputs) {
  // The whole list is checked before the lock is taken, so a refused entry costs no database work.
  if (auto refused = refuse_snippet_list(inputs)) return std::unexpected(std::move(*refused));
  std::vector<ExpanderSnippet> records = new_snippet_records(inputs);
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<std::int64_t, std::string> {
    auto inserted = database::in_transaction(db, [&] { return seed_set(db, set_name, records); });
    if (!inserted) return std::unexpected(fmt::format("Failed to load shortcuts: {}", inserted.error().display()));
    return *inserted;
  });
}

std::expected<SnippetImportSummary, std::string> import_expander_snippets(
    const DatabaseSlot& db_slot, const std::vector<ImportSnippetInput>& inputs) {
  // Unlike seeding, there is no check of the whole list here: import_records judges each element
  // by itself, and a bad one does not stop the others.
  std::vector<ExpanderSnippet> records = new_snippet_records(inputs);
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<SnippetImportSummary, std::string> {
    auto summary = database::in_transaction(db, [&] { return import_records(db, records); });
    if (!summary) return std::unexpected(fmt::format("Failed to import shortcuts: {}", summary.error().display()));
    return *summary;
  });
}

}  // namespace ferrowhistle::expander
