/*
 * Reads, adds, edits and deletes the user's shortcuts, each call holding the database lock from
 * its first query to its last. The writers check the texts before locking, then test for clashes
 * and write under that one lock, so that other callers going through the same lock cannot slip in
 * between test and write. A single add or edit fails on a clash with a sentence for the user,
 * while a batch skips a taken trigger and drops a taken spoken name. Database errors are turned
 * into text by failure.
 */
#include "services/expander/snippet_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/expander/snippet_limits.h"
#include "services/expander/snippet_rows.h"
#include "services/expander/spoken_names.h"
#include "util/text_limits.h"
#include "util/utf8.h"

namespace ferrowhistle::expander {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::expander"};

using database::Database;
using database::DatabaseError;
using database::ExpanderSnippet;
using database::Result;

std::string failure(std::string_view action, const DatabaseError& error) {
  return fmt::format("{}: {}", action, error.display());
}

// Columns that are not listed, created_at among them, keep their values. SQLite counts a matched
// row as changed even when the new values equal the old ones, so saving without an edit still
// gives true; false means that no row has this id.
Result<bool> run_update(Database& db, const std::string& id, const SnippetFields& fields, bool enabled,
                        const std::string& spoken_name) {
  auto statement = db.prepare(
      "UPDATE expander_snippets SET trigger = ?2, expansion = ?3, category = ?4, case_sensitive = ?5, enabled = ?6, "
      "spoken_name = ?7 WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  for (auto bound :
       {statement->bind_text(1, id), statement->bind_text(2, fields.trigger), statement->bind_text(3, fields.expansion),
        statement->bind_text(4, fields.category), statement->bind_int64(5, fields.case_sensitive ? 1 : 0),
        statement->bind_int64(6, enabled ? 1 : 0), statement->bind_text(7, spoken_name)}) {
    if (!bound) return std::unexpected(bound.error());
  }
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return db.changes() > 0;
}

// The normalised spoken names of every stored shortcut.
Result<std::unordered_set<std::string>> stored_spoken_names(Database& db) {
  auto snippets = database::list_expander_snippets(db);
  if (!snippets) return std::unexpected(snippets.error());
  std::unordered_set<std::string> names;
  for (const ExpanderSnippet& snippet : *snippets) {
    // Shortcuts without a spoken name are left out, since an empty key would make nameless
    // shortcuts look like clashes.
    if (std::string key = normalize_spoken_name(snippet.spoken_name); !key.empty()) names.insert(std::move(key));
  }
  return names;
}

// Writes what it can: a record that fails is logged and passed over, and the loop goes on. claimed
// starts with the stored names and grows with each named row written, so of two records sharing a
// new name the first keeps it and the second is stored without one.
Result<std::int64_t> insert_batch(Database& db, std::vector<ExpanderSnippet>& records,
                                  std::unordered_set<std::string>& claimed) {
  auto insert = SnippetInsert::prepare(db, OnTriggerTaken::Ignore);
  if (!insert) return std::unexpected(insert.error());
  std::int64_t written = 0;
  for (ExpanderSnippet& record : records) {
    // The key is taken before the name may be cleared, and comparison is by normalised form, so
    // names that differ only in ways the normalising removes still clash.
    std::string key = normalize_spoken_name(record.spoken_name);
    if (claimed.contains(key)) record.spoken_name.clear();
    auto inserted = insert->run(record);
    if (!inserted) {
      // The message carries the trigger's length in place of its text.
      kLog.warn("Failed to insert snippet ({} chars): {}", utf8::scalar_count(record.trigger), inserted.error().detail);
      continue;
    }
    // A row that was not written claims no name and is not counted.
    if (!*inserted) continue;
    ++written;
    if (!record.spoken_name.empty()) claimed.insert(std::move(key));
  }
  return written;
}

// A missing spoken name is checked as an empty one, so the same rules serve callers that leave the
// name out.
std::optional<std::string> refuse_fields(const SnippetFields& fields, const std::optional<std::string>& spoken_name) {
  const std::string_view name = spoken_name ? std::string_view(*spoken_name) : std::string_view();
  return refuse_snippet_texts({fields.trigger, fields.expansion, fields.category, name});
}

}  // namespace

std::expected<std::vector<ExpanderSnippet>, std::string> get_expander_snippets(const DatabaseSlot& db_slot) {
  return with_database_lock(db_slot, [](Database& db) -> std::expected<std::vector<ExpanderSnippet>, std::string> {
    auto snippets = database::list_expander_snippets(db);
    if (!snippets) return std::unexpected(failure("Failed to get expander snippets", snippets.error()));
    // The explicit move is needed because a dereferenced result is not moved on return by itself,
    // and the whole list would be copied.
    return std::move(*snippets);
  });
}

// Returns the record as stored, including its new id and the spoken name as the clash check handed
// it back, so the caller need not read it again.
std::expected<ExpanderSnippet, std::string> add_expander_snippet(const DatabaseSlot& db_slot, SnippetFields fields,
                                                                 std::optional<std::string> spoken_name) {
  if (auto refused = refuse_fields(fields, spoken_name)) return std::unexpected(std::move(*refused));
  ExpanderSnippet record = new_snippet_id_and_time(std::move(fields.trigger), std::move(fields.expansion),
                                                   std::move(fields.category), fields.case_sensitive);
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<ExpanderSnippet, std::string> {
    // A null id means that there is no row of its own to leave out of the comparison; an edit
    // passes its id instead.
    auto name = check_spoken_name_clash(db, spoken_name.value_or(std::string()), nullptr);
    if (!name) return std::unexpected(std::move(name.error()));
    record.spoken_name = std::move(*name);
    // Looked up ahead of the insert so that a taken trigger gives the plain sentence instead of a
    // database constraint error.
    auto taken = trigger_exists(db, record.trigger);
    if (!taken) return std::unexpected(failure("Failed to add snippet", taken.error()));
    if (*taken) return std::unexpected(std::string(kTriggerTakenMessage));
    auto insert = SnippetInsert::prepare(db, OnTriggerTaken::Fail);
    if (!insert) return std::unexpected(failure("Failed to add snippet", insert.error()));
    if (auto inserted = insert->run(record); !inserted) {
      return std::unexpected(failure("Failed to add snippet", inserted.error()));
    }
    return std::move(record);
  });
}

// Replaces all the editable fields at once, so the caller must pass the unchanged ones too. Only
// the spoken name may be left out, which keeps the stored one; an empty string is not the same as
// leaving it out and goes through the clash check.
std::expected<void, std::string> update_expander_snippet(const DatabaseSlot& db_slot, const std::string& id,
                                                         SnippetFields fields, bool enabled,
                                                         std::optional<std::string> spoken_name) {
  if (auto refused = refuse_fields(fields, spoken_name)) return std::unexpected(std::move(*refused));
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<void, std::string> {
    // The one list serves three purposes: finding the row, keeping its spoken name and looking for
    // another owner of the trigger.
    auto snippets = database::list_expander_snippets(db);
    if (!snippets) return std::unexpected(failure("Failed to get snippets", snippets.error()));
    const auto stored = std::find_if(snippets->begin(), snippets->end(),
                                     [&](const ExpanderSnippet& snippet) { return snippet.id == id; });
    if (stored == snippets->end()) return std::unexpected(std::string(kShortcutGoneMessage));
    std::string name = stored->spoken_name;
    if (spoken_name) {
      auto checked = check_spoken_name_clash(db, *spoken_name, &id);
      if (!checked) return std::unexpected(std::move(checked.error()));
      name = std::move(*checked);
    }
    const bool trigger_taken = std::any_of(snippets->begin(), snippets->end(), [&](const ExpanderSnippet& snippet) {
      // The row's own id is excluded, or saving a shortcut under its unchanged trigger would be
      // refused.
      return snippet.trigger == fields.trigger && snippet.id != id;
    });
    if (trigger_taken) return std::unexpected(std::string(kTriggerTakenMessage));
    auto changed = run_update(db, id, fields, enabled, name);
    if (!changed) return std::unexpected(failure("Failed to update snippet", changed.error()));
    if (!*changed) return std::unexpected(std::string(kShortcutGoneMessage));
    return {};
  });
}

// An id that is not stored gives false rather than an error, unlike an update. preload_seeded is
// not touched by this statement, so seed_set still finds a deleted built-in among the offered
// triggers and leaves it out.
std::expected<bool, std::string> delete_expander_snippet(const DatabaseSlot& db_slot, std::string_view id) {
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<bool, std::string> {
    auto statement = db.prepare("DELETE FROM expander_snippets WHERE id = ?1");
    if (!statement) return std::unexpected(failure("Failed to delete snippet", statement.error()));
    if (auto bound = statement->bind_text(1, id); !bound) {
      return std::unexpected(failure("Failed to delete snippet", bound.error()));
    }
    if (auto ran = statement->run(); !ran) return std::unexpected(failure("Failed to delete snippet", ran.error()));
    return db.changes() > 0;
  });
}

// The result can be smaller than the list, because taken triggers and failed inserts are not
// counted. Texts that break the limits are treated more strictly: one such entry refuses the whole
// list before the lock is taken.
std::expected<std::int64_t, std::string> batch_add_expander_snippets(const DatabaseSlot& db_slot,
                                                                     const std::vector<BatchSnippetInput>& inputs) {
  if (auto refused = refuse_snippet_list(inputs)) return std::unexpected(std::move(*refused));
  std::vector<ExpanderSnippet> records = new_snippet_records(inputs);
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<std::int64_t, std::string> {
    // Read once before the inserts; insert_batch keeps the set up to date itself instead of
    // querying again for each record.
    auto claimed = stored_spoken_names(db);
    if (!claimed) return std::unexpected(failure("Failed to get snippets", claimed.error()));
    auto written = database::in_transaction(db, [&] { return insert_batch(db, records, *claimed); });
    if (!written) return std::unexpected(failure("Failed to batch add snippets", written.error()));
    return *written;
  });
}

}  // namespace ferrowhistle::expander
