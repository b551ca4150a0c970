/*
 * Keeps the voice_commands table and puts the phrase and step rules in front of it. Save and
 * import first read what the rules compare against, then check, then write through
 * upsert_voice_command, which itself checks nothing. The functions that take a DatabaseSlot do
 * their work inside with_database_lock and turn database errors into sentences; the ones that take
 * a Database run under a lock their caller already holds.
 */
#include "services/voice_commands/command_store.h"

#include <fmt/format.h>

#include <algorithm>

#include "services/database/list_queries.h"
#include "services/database/records_json.h"
#include "services/database/transaction.h"
#include "services/expander/snippet_rows.h"
#include "services/expander/spoken_names.h"
#include "services/voice_commands/phrase.h"
#include "services/voice_commands/rules.h"
#include "util/time_text.h"
#include "util/uuid.h"

namespace ferrowhistle::voice_commands {
namespace {

using database::Database;
using database::DatabaseError;
using database::Result;
using database::VoiceCommand;
using expander::with_database_lock;

std::string failure(std::string_view action, const DatabaseError& error) {
  return fmt::format("{}: {}", action, error.display());
}

// What the rules compare a command against, read once per save or import.
struct RuleLists {
  std::vector<VoiceCommand> stored;
  std::vector<std::string> spoken_names;
  std::vector<std::string> triggers;
};

Result<RuleLists> read_rule_lists(Database& db) {
  RuleLists lists;
  auto stored = database::read_voice_command_rows(db);
  if (!stored) return std::unexpected(stored.error());
  lists.stored = std::move(*stored);
  auto names = expander::query_spoken_names(db);
  if (!names) return std::unexpected(names.error());
  // Only the name of each pair is kept; the triggers are taken from the snippets below.
  for (auto& [name, trigger] : *names) lists.spoken_names.push_back(name);
  auto snippets = database::list_expander_snippets(db);
  if (!snippets) return std::unexpected(snippets.error());
  for (auto& snippet : *snippets) lists.triggers.push_back(std::move(snippet.trigger));
  return lists;
}

// The normalised phrases of the stored commands, without the one whose id is `skip_id`.
std::vector<std::string> phrases_except(const std::vector<VoiceCommand>& stored, const std::string* skip_id) {
  std::vector<std::string> phrases;
  for (const VoiceCommand& command : stored) {
    // A command being changed must not be compared with its own old phrase. A null skip_id, or an
    // id that no row has, leaves nothing out.
    if (skip_id && command.id == *skip_id) continue;
    phrases.push_back(normalized_phrase(command.phrase));
  }
  return phrases;
}

// The pointer aims into `stored`, so it is good only while that vector lives and is not changed.
const VoiceCommand* find_by_id(const std::vector<VoiceCommand>& stored, const std::string& id) {
  // An empty id stands for a command not stored yet, so it must not match a row.
  if (id.empty()) return nullptr;
  const auto it = std::find_if(stored.begin(), stored.end(), [&](const VoiceCommand& c) { return c.id == id; });
  return it == stored.end() ? nullptr : &*it;
}

std::expected<void, std::string> check_rules(const std::string& phrase,
                                             const std::vector<database::VoiceCommandStep>& steps,
                                             const RuleLists& lists, const std::vector<std::string>& other_phrases) {
  // The phrase is checked first: when both phrase and steps break a rule, the sentence about the
  // phrase is the one returned.
  if (auto checked = validate_command_phrase(phrase, lists.spoken_names, other_phrases); !checked) return checked;
  return validate_command_steps(steps, lists.triggers);
}

// Merges `given` into a stored command that has its id or its phrase; nullopt when none has.
Result<std::optional<bool>> merge_into_stored(Database& db, const VoiceCommand& given, const std::string& phrase,
                                              const RuleLists& lists) {
  // Read afresh instead of using lists.stored, which does not hold the rows this import has
  // created. A later command of the same list can so find one created earlier in it.
  auto stored = database::read_voice_command_rows(db);
  if (!stored) return std::unexpected(stored.error());
  // The id decides before the phrase: if the id belongs to one row and the phrase to another, the
  // row with the id is the target.
  const VoiceCommand* target = find_by_id(*stored, given.id);
  if (!target) {
    // Both sides are compared normalised, so a given "Sign off!" finds a stored "sign  OFF": each
    // becomes "sign off".
    const std::string wanted = normalized_phrase(phrase);
    const auto it = std::find_if(stored->begin(), stored->end(),
                                 [&](const VoiceCommand& c) { return normalized_phrase(c.phrase) == wanted; });
    if (it == stored->end()) return std::nullopt;
    target = &*it;
  }
  // False means the stored row stays as it is, either because nothing differs or because the rules
  // refuse the change. An unchanged command is answered before the rules run and keeps its
  // updated_at.
  if (target->phrase == phrase && target->steps == given.steps && target->enabled == given.enabled) return false;
  if (!check_rules(phrase, given.steps, lists, phrases_except(*stored, &target->id))) return false;
  // Starting from the stored row keeps its id and created_at; those of `given` are dropped.
  VoiceCommand merged = *target;
  merged.phrase = phrase;
  merged.steps = given.steps;
  merged.enabled = given.enabled;
  merged.updated_at = time_text::now_rfc3339_utc();
  if (auto written = upsert_voice_command(db, merged); !written) return std::unexpected(written.error());
  return true;
}

}  // namespace

database::Status upsert_voice_command(Database& db, const VoiceCommand& command) {
  const std::string steps = nlohmann::ordered_json(command.steps).dump();
  // The update part leaves created_at out, which is how an existing row keeps it: ?5 is bound each
  // time but used only when the row is inserted.
  auto statement = db.prepare(
      "INSERT INTO voice_commands (id, phrase, steps, enabled, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(id) DO UPDATE SET phrase = ?2, steps = ?3, enabled = ?4, updated_at = ?6");
  if (!statement) return std::unexpected(statement.error());
  // All six binds run before the loop looks at the first result. The earliest failure in this
  // order is returned, and the statement is then not run.
  for (auto bound : {statement->bind_text(1, command.id), statement->bind_text(2, command.phrase),
                     statement->bind_text(3, steps), statement->bind_int64(4, command.enabled ? 1 : 0),
                     statement->bind_text(5, command.created_at), statement->bind_text(6, command.updated_at)}) {
    if (!bound) return std::unexpected(bound.error());
  }
  return statement->run();
}

Result<VoiceCommandImportSummary> import_voice_command_list(Database& db, const std::vector<VoiceCommand>& list,
                                                            bool merge) {
  auto lists = read_rule_lists(db);
  if (!lists) return std::unexpected(lists.error());
  // The phrases taken so far. It grows with each command created below, so the rules see earlier
  // entries of the same list as well as the stored rows.
  std::vector<std::string> known = phrases_except(lists->stored, nullptr);
  VoiceCommandImportSummary summary;
  for (const VoiceCommand& given : list) {
    const std::string phrase = stored_phrase(given.phrase);
    if (merge) {
      auto merged = merge_into_stored(db, given, phrase, *lists);
      if (!merged) return std::unexpected(merged.error());
      // The outer optional tells whether a stored command matched at all. Without a match the
      // command goes on to be created below; with one, the inner bool tells a written change from
      // a skip.
      if (merged->has_value()) {
        if (**merged) {
          auto stored = database::read_voice_command_rows(db);
          if (!stored) return std::unexpected(stored.error());
          // The change may have replaced a phrase, so the old one must leave `known` and the new
          // one enter it. Rebuilding from the table does both.
          lists->stored = std::move(*stored);
          known = phrases_except(lists->stored, nullptr);
          // Updated commands count as added, just like new ones.
          ++summary.added;
        } else {
          ++summary.skipped;
        }
        continue;
      }
    }
    if (!check_rules(phrase, given.steps, *lists, known)) {
      ++summary.skipped;
      continue;
    }
    // Read once, so that created_at and updated_at are equal when the given creation time is not
    // usable. The new row also gets a fresh id whatever the list says, so its insert does not
    // overwrite a stored command that has the given id.
    const std::string now = time_text::now_rfc3339_utc();
    // A creation time that is not a time at all would sort the list wrongly; the import time is the honest one.
    VoiceCommand created{uuid::new_v4(),
                         phrase,
                         given.steps,
                         given.enabled,
                         time_text::is_rfc3339(given.created_at) ? given.created_at : now,
                         now};
    if (auto written = upsert_voice_command(db, created); !written) return std::unexpected(written.error());
    known.push_back(normalized_phrase(phrase));
    ++summary.added;
  }
  return summary;
}

std::expected<std::vector<VoiceCommand>, std::string> list_voice_commands(const DatabaseSlot& db_slot) {
  return with_database_lock(db_slot, [](Database& db) -> std::expected<std::vector<VoiceCommand>, std::string> {
    auto stored = database::read_voice_command_rows(db);
    if (!stored) return std::unexpected(failure("Could not read voice commands", stored.error()));
    return std::move(*stored);
  });
}

std::expected<VoiceCommand, std::string> save_voice_command(const DatabaseSlot& db_slot, VoiceCommand command) {
  // Reading the lists, checking and writing happen in one call under the lock, so the rows the
  // check was made against are still the stored ones when the command is written.
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<VoiceCommand, std::string> {
    auto lists = read_rule_lists(db);
    if (!lists) return std::unexpected(failure("Could not read voice commands", lists.error()));
    // Brought to stored form before the comparison below, so that extra spaces alone are no
    // change: "sign   off" equals a stored "sign off".
    command.phrase = stored_phrase(command.phrase);
    const VoiceCommand* existing = find_by_id(lists->stored, command.id);
    VoiceCommand written;
    if (existing && existing->phrase == command.phrase && existing->steps == command.steps) {
      // Switching on or off only: a phrase a later shortcut has taken must still be switchable.
      written = *existing;
      written.enabled = command.enabled;
    } else {
      // Runs before `command` is moved from, since it reads the phrase, the steps and the id.
      if (auto checked = check_rules(command.phrase, command.steps, *lists, phrases_except(lists->stored, &command.id));
          !checked) {
        return std::unexpected(std::move(checked.error()));
      }
      written = std::move(command);
      // The caller's created_at is not used in either case, and an id that no row has is replaced
      // by a new one.
      if (existing) {
        written.created_at = existing->created_at;
      } else {
        written.id = uuid::new_v4();
        written.created_at = time_text::now_rfc3339_utc();
      }
    }
    // A new command takes its creation time here instead of reading the clock again, so both times
    // are the same.
    written.updated_at = existing ? time_text::now_rfc3339_utc() : written.created_at;
    if (auto stored = upsert_voice_command(db, written); !stored) {
      return std::unexpected(failure("Could not save the voice command", stored.error()));
    }
    return written;
  });
}

std::expected<bool, std::string> delete_voice_command(const DatabaseSlot& db_slot, std::string_view id) {
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<bool, std::string> {
    auto statement = db.prepare("DELETE FROM voice_commands WHERE id = ?1");
    // `ran` carries the first failure of prepare, bind and run, so one test below reports all
    // three.
    database::Status ran = statement ? statement->bind_text(1, id) : std::unexpected(statement.error());
    if (ran) ran = statement->run();
    if (!ran) return std::unexpected(failure("Could not delete the voice command", ran.error()));
    // No row with this id is not an error: the answer is false.
    return db.changes() > 0;
  });
}

std::expected<VoiceCommandImportSummary, std::string> import_voice_commands(const DatabaseSlot& db_slot,
                                                                            const std::vector<VoiceCommand>& list) {
  return with_database_lock(db_slot, [&](Database& db) -> std::expected<VoiceCommandImportSummary, std::string> {
    // One transaction: an import that fails half-way leaves the list as it was.
    auto summary = database::in_transaction(db, [&] { return import_voice_command_list(db, list, false); });
    if (!summary) return std::unexpected(failure("Could not import voice commands", summary.error()));
    return *summary;
  });
}

}  // namespace ferrowhistle::voice_commands
