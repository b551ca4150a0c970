/*
 * Creates, lists, switches and deletes named groups of terms. The commands run their statements in
 * a block that holds the database lock, and let the block end before telling the pages; switching
 * and deleting also rebuild the recognition context in between. Helpers that write also advance
 * the dictionary version, so a change to the sets is not stored without that step being attempted.
 * Creation cleans the name first, while switching and deletion use the name exactly as it is
 * given.
 */
#include "services/dictionary/vocab_sets.h"

#include <fmt/format.h>

#include "core/log.h"
#include "platform/shell.h"
#include "services/database/database_error.h"
#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/vocab_sets_event.h"
#include "util/text_limits.h"
#include "util/time_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

// A space is only remembered when white space is met and written when the next visible character
// arrives. Leading runs are dropped because out is still empty, trailing ones because nothing
// follows: "  Night   shift " gives "Night shift".
std::string collapse_white_space(std::string_view name) {
  std::string out;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < name.size();) {
    const utf8::Decoded decoded = utf8::decode(name, pos);
    if (text::is_white_space(decoded.scalar)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      // The original bytes are copied, not re-encoded, so characters other than white space pass
      // through unchanged.
      out.append(name.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return out;
}

std::string sets_failure(std::string_view prefix, const database::DatabaseError& error) {
  return fmt::format("{}: {}", prefix, error.display());
}

// The switch's own statements; the number of sets it changed.
database::Result<std::int64_t> store_switch(database::Database& db, std::string_view name, bool active) {
  auto statement = db.prepare("UPDATE vocab_sets SET active = ?2 WHERE name = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, name); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, active ? 1 : 0); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  // Read before the bump, since a later write on the same connection replaces the count.
  const std::int64_t changed = db.changes();
  // The bump runs whatever changed, as for any other switch.
  if (auto bumped = bump_dictionary_version(db); !bumped) return std::unexpected(bumped.error());
  return changed;
}

// The statement must take the name as its only parameter, ?1. The answer is the number of rows it
// changed, and zero is not an error.
database::Result<std::int64_t> run_with_name(database::Database& db, std::string_view sql, std::string_view name) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, name); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return db.changes();
}

// The set's terms, the set and the version step in one transaction; the number of terms deleted.
database::Result<std::int64_t> store_deletion(database::Database& db, std::string_view name) {
  return database::in_transaction(db, [&]() -> database::Result<std::int64_t> {
    // This count is the one answered at the end; the number of sets removed is not reported. A
    // name that matches nothing therefore gives 0 and no error.
    auto terms = run_with_name(db, "DELETE FROM dictionary WHERE vocab_set = ?1", name);
    if (!terms) return terms;
    if (auto set = run_with_name(db, "DELETE FROM vocab_sets WHERE name = ?1", name); !set) {
      return std::unexpected(set.error());
    }
    if (auto bumped = bump_dictionary_version(db); !bumped) return std::unexpected(bumped.error());
    return terms;
  });
}

}  // namespace

std::expected<std::string, std::string> validate_vocab_set_name(std::string_view name) {
  std::string normalised = collapse_white_space(name);
  if (normalised.empty()) return std::unexpected(std::string("Give the set a name."));
  // Measured after collapsing and in characters, not bytes: 60 two-byte letters pass although they
  // take 120 bytes.
  if (utf8::scalar_count(normalised) > kMaxVocabSetNameChars) {
    return std::unexpected(fmt::format("Set names can be up to {} characters.", kMaxVocabSetNameChars));
  }
  // Tabs and line breaks are white space and have become spaces by now, so "a", tab, "b" passes as
  // "a b"; what is caught here are the other control characters.
  if (text::has_control_character(normalised)) {
    return std::unexpected(std::string("Set names cannot contain control characters."));
  }
  return normalised;
}

database::Result<std::optional<std::string>> find_vocab_set_name(database::Database& db, std::string_view name) {
  // NOCASE folds only A to Z: "NIGHT" finds "Night", but "É" does not find "é".
  auto statement = db.prepare("SELECT name FROM vocab_sets WHERE name = ?1 COLLATE NOCASE");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, name); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // Three outcomes are kept apart: a failed step is an error, no row is an empty optional, and a
  // row gives the name in its stored spelling.
  if (!*row) return std::optional<std::string>();
  auto stored = statement->text(0);
  if (!stored) return std::unexpected(stored.error());
  return std::optional<std::string>(std::move(*stored));
}

database::Result<std::string> insert_vocab_set(database::Database& db, std::string_view name) {
  auto existing = find_vocab_set_name(db, name);
  if (!existing) return std::unexpected(existing.error());
  // Creating "NIGHT" when "Night" exists answers "Night". The caller has to use the answer rather
  // than the name it passed, or its terms would carry a spelling that the exact comparisons on
  // vocab_set do not match.
  if (*existing) return std::move(**existing);
  auto statement = db.prepare("INSERT INTO vocab_sets (name, active, created_at) VALUES (?1, 1, ?2)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, name); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_text(2, time_text::now_rfc3339_utc()); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  if (auto bumped = bump_dictionary_version(db); !bumped) return std::unexpected(bumped.error());
  return std::string(name);
}

void notify_vocab_sets_changed(platform::Shell& shell) { shell.emit_all(kVocabSetsChangedEvent); }

std::expected<std::vector<database::VocabSet>, std::string> list_vocab_sets(const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto sets = database::query_vocab_sets(**db);
  if (!sets) return std::unexpected(sets_failure("Failed to read vocabulary sets", sets.error()));
  return std::move(*sets);
}

std::expected<std::string, std::string> create_vocab_set(const DatabaseSlot& db_slot, platform::Shell& shell,
                                                         std::string_view name) {
  // Needs no database, so a bad name is refused before the lock is taken.
  auto normalised = validate_vocab_set_name(name);
  if (!normalised) return std::unexpected(std::move(normalised.error()));
  // Declared outside the block so that the answer outlives the lock.
  std::string stored;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto inserted = insert_vocab_set(**db, *normalised);
    if (!inserted) return std::unexpected(sets_failure("Failed to create the set", inserted.error()));
    stored = std::move(*inserted);
  }
  // Also for a set that existed: the page asked for it and reloads its list.
  notify_vocab_sets_changed(shell);
  return stored;
}

std::expected<void, std::string> switch_vocab_set(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                  platform::Shell& shell, std::string_view name, bool active) {
  std::int64_t changed = 0;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto stored = store_switch(**db, name, active);
    if (!stored) return std::unexpected(sets_failure("Failed to switch the set", stored.error()));
    changed = *stored;
  }
  // Zero means that no set has this name. Switching on a set that is already on still counts as
  // one changed row, because SQLite counts matched rows, so it is a success.
  if (changed == 0)
    return std::unexpected(fmt::format("There is no vocabulary set called {}.", text::quoted_prefix(name)));
  kLog.info("Vocabulary set switched {}", active ? "on" : "off");
  // The lock was released at the end of the block above. The pages are told last, once the rebuild
  // has been attempted.
  rebuild_recognition_context_after(db_slot, engine_slot, "Vocabulary set switch");
  notify_vocab_sets_changed(shell);
  return {};
}

std::expected<std::int64_t, std::string> delete_vocab_set(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                          platform::Shell& shell, std::string_view name) {
  std::int64_t deleted = 0;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto stored = store_deletion(**db, name);
    if (!stored) return std::unexpected(sets_failure("Failed to delete the set", stored.error()));
    // Can be 0 for a set that had no terms as well as for an unknown name; both go on to the
    // rebuild and the event.
    deleted = *stored;
  }
  rebuild_recognition_context_after(db_slot, engine_slot, "Vocabulary set deletion");
  notify_vocab_sets_changed(shell);
  return deleted;
}

}  // namespace ferrowhistle::dictionary
