/*
 * Merges the user data of a backup into the local store: vocabulary sets, dictionary terms, text
 * shortcuts, learned corrections and team packs. restore_user_data drives the steps in a fixed
 * order, because later ones look up rows that earlier ones wrote, and it filters out records that
 * must not be stored before passing the lists on. The SQL helpers at the top prepare, bind and run
 * one statement per call and pass errors up. The caller is expected to have a transaction open
 * around the whole, since an error in a late step does not undo the steps before it. Where times
 * decide, local_copy_is_newer is the rule, shared with the restore of transcriptions.
 */
#include "services/backup/restore_merge.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <variant>

#include "services/correction_learning/learn_from_edit.h"
#include "services/database/stable_ids.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/learned_terms.h"
#include "services/dictionary/term_input.h"
#include "services/dictionary/term_key.h"
#include "services/dictionary/vocab_sets.h"
#include "services/expander/snippet_limits.h"
#include "services/expander/spoken_names.h"
#include "services/packs/pack_store.h"
#include "services/vocab_import/term_merge.h"
#include "util/json_text.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/uuid.h"

namespace ferrowhistle::backup {
namespace {

using database::Database;
using database::DatabaseError;
using database::Result;
using Param = std::variant<std::string_view, std::int64_t>;

// Binds the params in list order to ?1, ?2 and so on; the SQL may use a number more than once.
// Text params are views, so their strings must live until the statement has run. Temporaries in a
// caller's braced list do, because run, exists and texts finish the statement within the same call
// expression.
Result<database::Statement> bound(Database& db, std::string_view sql, std::initializer_list<Param> params) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  int index = 1;
  for (const Param& param : params) {
    auto done = std::holds_alternative<std::int64_t>(param)
                    ? statement->bind_int64(index, std::get<std::int64_t>(param))
                    : statement->bind_text(index, std::get<std::string_view>(param));
    if (!done) return std::unexpected(done.error());
    ++index;
  }
  return statement;
}

// Rows changed.
Result<std::int64_t> run(Database& db, std::string_view sql, std::initializer_list<Param> params) {
  auto statement = bound(db, sql, params);
  if (!statement) return std::unexpected(statement.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  // Read directly after the statement, since SQLite reports the changes of the latest completed
  // write only.
  return db.changes();
}

Result<bool> exists(Database& db, std::string_view sql, std::initializer_list<Param> params) {
  auto statement = bound(db, sql, params);
  if (!statement) return std::unexpected(statement.error());
  // A step gives true when there is a row, so the selected value itself does not matter.
  return statement->step();
}

Result<std::vector<std::string>> texts(Database& db, std::string_view sql, std::initializer_list<Param> params) {
  auto statement = bound(db, sql, params);
  if (!statement) return std::unexpected(statement.error());
  return database::read_text_column(*statement);
}

// A list that cannot be written as JSON, for example because of invalid UTF-8, is stored as an
// empty list, so the record it belongs to is not lost.
std::string list_text(const std::vector<std::string>& list) {
  try {
    return json_text::dump(nlohmann::ordered_json(list));
  } catch (const nlohmann::json::exception&) {
    return "[]";
  }
}

std::int64_t flag(bool value) { return value ? 1 : 0; }

std::string failed(std::string_view step, const DatabaseError& error) {
  return fmt::format("Restore failed: {}: {}", step, error.display());
}

// A set named in the backup keeps the spelling of the local set it matches without case.
Result<std::string> stored_set_name(Database& db, const std::string& name) {
  // An empty name means the term belongs to no set, so there is nothing to look up. A name without
  // a local match is returned as the backup spells it.
  if (name.empty()) return name;
  auto found = dictionary::find_vocab_set_name(db, name);
  if (!found) return std::unexpected(found.error());
  return found->value_or(name);
}

// Decided by the id alone: one that is_stable_dictionary_id accepts for one of these prefixes goes
// to restore_preloaded, the others to restore_user_terms.
bool is_preloaded(const database::DictionaryTerm& term) {
  return std::ranges::any_of(
      std::initializer_list<std::string_view>{"legal", "healthcare", "finance", "insurance"},
      [&](std::string_view prefix) { return database::is_stable_dictionary_id(term.id, prefix); });
}

// Adds only the sets that are missing. A set already here keeps its own active flag, and an
// invalid name is passed over without an error. Each lookup sees the rows inserted before it, so a
// name that comes twice in the backup is added once.
Result<std::uint64_t> restore_vocab_sets(Database& db, const std::vector<database::VocabSet>& sets) {
  std::uint64_t inserted = 0;
  for (const database::VocabSet& set : sets) {
    auto name = dictionary::validate_vocab_set_name(set.name);
    if (!name) continue;
    auto present = dictionary::find_vocab_set_name(db, *name);
    if (!present) return std::unexpected(present.error());
    if (*present) continue;
    auto added = run(db, "INSERT INTO vocab_sets (name, active, created_at) VALUES (?1, ?2, ?3)",
                     {*name, flag(set.active), time_text::now_rfc3339_utc()});
    if (!added) return std::unexpected(added.error());
    ++inserted;
  }
  // One bump covers all the inserts; when nothing was added the version stays as it is.
  if (inserted > 0) {
    if (auto bumped = dictionary::bump_dictionary_version(db); !bumped) return std::unexpected(bumped.error());
  }
  return inserted;
}

// Writes the backup's preloaded terms by id, then applies its deletions. As the deletions come
// second, an id in both lists ends up deleted. The count is the terms written plus the rows
// actually removed: 3 terms and 2 deletions, one of them with no local row, give 4.
Result<std::uint64_t> restore_preloaded(Database& db, const std::vector<database::DictionaryTerm>& preloaded,
                                        const std::vector<database::DeletedPreloadedTerm>& deleted) {
  return database::in_transaction(db, [&]() -> Result<std::uint64_t> {
    std::uint64_t count = 0;
    for (const auto& term : preloaded) {
      // An existing row takes over the backup's texts and flags but keeps its created_at. Both
      // branches mark it as modified by the user.
      auto written =
          run(db,
              "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, "
              "created_at, user_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1) ON CONFLICT(id) DO UPDATE "
              "SET term = excluded.term, category = excluded.category, alternatives = excluded.alternatives, "
              "use_in_prompt = excluded.use_in_prompt, specialty = excluded.specialty, user_modified = 1",
              {term.id, term.term, list_text(term.alternatives), term.category, flag(term.use_in_prompt),
               term.specialty, term.created_at});
      if (!written) return std::unexpected(written.error());
      // The term is present again, so a local record of its deletion must go, or the store would
      // hold it as both present and deleted.
      auto untombed = run(db, "DELETE FROM dictionary_tombstones WHERE id = ?1", {term.id});
      if (!untombed) return std::unexpected(untombed.error());
      ++count;
    }
    const std::string now = time_text::now_rfc3339_utc();
    for (const auto& tombstone : deleted) {
      const auto category = dictionary::tombstone_category(tombstone.id);
      // The category is worked out from the id and must agree with the one in the backup; an entry
      // that does not fit is ignored, so it cannot delete a row.
      if (!category || *category != tombstone.category) continue;
      // A tombstone that is already here stays as it is, with its own time.
      auto recorded =
          run(db, "INSERT OR IGNORE INTO dictionary_tombstones (id, category, created_at) VALUES (?1, ?2, ?3)",
              {tombstone.id, tombstone.category, now});
      if (!recorded) return std::unexpected(recorded.error());
      auto removed = run(db, "DELETE FROM dictionary WHERE id = ?1", {tombstone.id});
      if (!removed) return std::unexpected(removed.error());
      // Adds 0 when the term was not stored here.
      count += static_cast<std::uint64_t>(*removed);
    }
    return count;
  });
}

// Terms whose id starts with "learned-" are matched by id and written directly; the others are
// collected and handed to the vocabulary merge at the end. A learned term also goes to that merge
// when its text is already taken under another id.
Result<std::uint64_t> restore_user_terms(Database& db, const std::vector<database::DictionaryTerm>& terms) {
  std::uint64_t count = 0;
  std::vector<database::DictionaryTerm> merge_list;
  auto stored_keys = dictionary::stored_term_keys(db);
  if (!stored_keys) return std::unexpected(stored_keys.error());
  for (const auto& given : terms) {
    if (!given.id.starts_with("learned-")) {
      merge_list.push_back(given);
      continue;
    }
    // A learned term deleted on this machine stays deleted, even though the backup still has it.
    auto tombstoned = exists(db, "SELECT 1 FROM dictionary_tombstones WHERE id = ?1", {given.id});
    if (!tombstoned) return std::unexpected(tombstoned.error());
    if (*tombstoned) continue;
    auto with_id = exists(db, "SELECT 1 FROM dictionary WHERE id = ?1", {given.id});
    if (!with_id) return std::unexpected(with_id.error());
    auto set = stored_set_name(db, given.vocab_set);
    if (!set) return std::unexpected(set.error());
    if (*with_id) {
      // With the id already here, the backup's version overwrites it only if the user had edited
      // it there; otherwise the local row is left alone and not counted.
      if (!given.user_modified) continue;
      auto updated = run(db,
                         "UPDATE dictionary SET term = ?2, alternatives = ?3, category = ?4, use_in_prompt = ?5, "
                         "specialty = ?6, vocab_set = ?7, user_modified = 1 WHERE id = ?1",
                         {given.id, given.term, list_text(given.alternatives), given.category,
                          flag(given.use_in_prompt), given.specialty, *set});
      if (!updated) return std::unexpected(updated.error());
      ++count;
      continue;
    }
    // insert both tests and claims the key. It gives false when the term is stored already or was
    // added earlier in this loop, and the merge then combines the two rather than a second row
    // being inserted.
    if (!stored_keys->insert(dictionary::term_key(given.term)).second) {
      merge_list.push_back(given);
      continue;
    }
    auto inserted =
        run(db,
            "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
            "user_modified, vocab_set) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            {given.id, given.term, list_text(given.alternatives), given.category, flag(given.use_in_prompt),
             given.specialty, given.created_at, flag(given.user_modified), *set});
    if (!inserted) return std::unexpected(inserted.error());
    ++count;
  }
  // Runs after the loop, so it also sees the learned terms just inserted.
  auto merged = vocab_import::merge_terms_into_dictionary(db, merge_list);
  if (!merged) return std::unexpected(merged.error());
  return count + merged->added + merged->merged;
}

// Compares the triggers exactly, case included.
bool backup_has_trigger(const std::vector<database::ExpanderSnippet>& shortcuts, std::string_view trigger) {
  return std::ranges::any_of(shortcuts, [&](const auto& shortcut) { return shortcut.trigger == trigger; });
}

// Carries over the deletion of seeded shortcuts. A shortcut the backup records as seeded but no
// longer lists had been removed there, so the local seeded copy is removed too, provided it was
// not edited. The pair of set and trigger is then marked as seeded here. Returns the number of
// shortcuts deleted.
Result<std::uint64_t> restore_seeded(Database& db, const std::vector<database::SeededShortcut>& seeded,
                                     const std::vector<database::ExpanderSnippet>& shortcuts) {
  return database::in_transaction(db, [&]() -> Result<std::uint64_t> {
    std::uint64_t deleted = 0;
    for (const auto& record : seeded) {
      if (record.trigger.empty()) continue;
      // Finds the local shortcut that was seeded for this set and trigger; marks without a
      // snippet_id have no row to delete and are left out.
      auto snippet = texts(db,
                           "SELECT snippet_id FROM preload_seeded WHERE kind = 'shortcut' AND set_name = ?1 AND "
                           "key = ?2 AND snippet_id IS NOT NULL",
                           {record.set_name, record.trigger});
      if (!snippet) return std::unexpected(snippet.error());
      if (!snippet->empty() && !backup_has_trigger(shortcuts, record.trigger)) {
        // The row goes only if its expansion, category, case flag, enabled flag and spoken name
        // still equal the values recorded at seeding. One changed field, such as a disabled
        // shortcut, makes EXISTS fail and keeps it. COALESCE lets a NULL spoken name compare as
        // the empty text.
        auto removed = run(db,
                           "DELETE FROM expander_snippets WHERE id = ?1 AND trigger = ?2 AND EXISTS (SELECT 1 FROM "
                           "preload_seeded p WHERE p.kind = 'shortcut' AND p.set_name = ?3 AND p.key = ?2 AND "
                           "p.snippet_id = ?1 AND p.seeded_expansion = expander_snippets.expansion AND "
                           "p.seeded_category = expander_snippets.category AND p.seeded_case = "
                           "expander_snippets.case_sensitive AND p.seeded_enabled = expander_snippets.enabled AND "
                           "p.seeded_spoken_name = COALESCE(expander_snippets.spoken_name, ''))",
                           {snippet->front(), record.trigger, record.set_name});
        if (!removed) return std::unexpected(removed.error());
        deleted += static_cast<std::uint64_t>(*removed);
      }
      // A mark that exists is left alone with its seeded values. A new one has no snippet_id, so
      // the lookup above will not find it in a later restore.
      auto marked = run(db, "INSERT OR IGNORE INTO preload_seeded (kind, set_name, key) VALUES ('shortcut', ?1, ?2)",
                        {record.set_name, record.trigger});
      if (!marked) return std::unexpected(marked.error());
    }
    return deleted;
  });
}

// Upserts by trigger and settles clashes over spoken names, where the backup wins over a local
// shortcut. The index maps a normalised spoken name to the trigger that holds it, and has to be
// kept in step with the rows as the loop changes them.
Result<std::uint64_t> restore_shortcuts(Database& db, const std::vector<database::ExpanderSnippet>& shortcuts) {
  return database::in_transaction(db, [&]() -> Result<std::uint64_t> {
    auto index = expander::query_spoken_names(db);
    if (!index) return std::unexpected(index.error());
    std::uint64_t changed = 0;
    for (const auto& shortcut : shortcuts) {
      // Releases the name this shortcut holds now, so that it neither clashes with itself nor
      // blocks a name it is about to give up.
      std::erase_if(*index, [&](const auto& entry) { return entry.second == shortcut.trigger; });
      const std::string name = expander::normalize_spoken_name(shortcut.spoken_name);
      // The name is held by another shortcut. Say the backup gives "sign off" to ;so while the
      // local ;bye holds it: if the backup does not give ;bye that name as well, ;bye loses it and
      // ;so can take it. If the backup gives it to both, nothing is cleared here and
      // spoken_name_taken decides.
      if (const auto held = index->find(name); !name.empty() && held != index->end()) {
        // Copied out, because erasing the entry below would end the life of the string held points
        // to.
        const std::string other = held->second;
        const bool backup_gives_it_too = std::ranges::any_of(shortcuts, [&](const auto& candidate) {
          return candidate.trigger == other && expander::normalize_spoken_name(candidate.spoken_name) == name;
        });
        if (!backup_gives_it_too && other != shortcut.trigger) {
          auto cleared = run(db, "UPDATE expander_snippets SET spoken_name = '' WHERE trigger = ?1", {other});
          if (!cleared) return std::unexpected(cleared.error());
          index->erase(name);
        }
      }
      // The name written below is claim.name, not the backup's spoken_name, so the outcome of this
      // check is what gets stored.
      const auto claim = expander::spoken_name_taken(*index, shortcut.trigger, shortcut.spoken_name);
      // On a conflict the local row keeps its id and created_at; the fresh uuid is used only for a
      // trigger that is new here.
      auto written = run(db,
                         "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, "
                         "created_at, spoken_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(trigger) DO "
                         "UPDATE SET expansion = excluded.expansion, category = excluded.category, case_sensitive = "
                         "excluded.case_sensitive, enabled = excluded.enabled, spoken_name = excluded.spoken_name",
                         {uuid::new_v4(), shortcut.trigger, shortcut.expansion, shortcut.category,
                          flag(shortcut.case_sensitive), flag(shortcut.enabled), shortcut.created_at, claim.name});
      if (!written) return std::unexpected(written.error());
      changed += static_cast<std::uint64_t>(*written);
    }
    return changed;
  });
}

// Matches corrections by the heard words without regard to ASCII case. Where the local copy is
// newer it is kept and counted; otherwise the backup's is inserted or written over it.
Result<RestoreCounts> restore_corrections(Database& db, const std::vector<database::CorrectionCandidate>& corrections) {
  return database::in_transaction(db, [&]() -> Result<RestoreCounts> {
    RestoreCounts counts;
    for (const auto& correction : corrections) {
      auto stored = texts(db, "SELECT updated_at FROM correction_candidates WHERE original = ?1 COLLATE NOCASE",
                          {correction.original});
      if (!stored) return std::unexpected(stored.error());
      if (!stored->empty() && local_copy_is_newer(stored->front(), correction.updated_at)) {
        ++counts.kept_local;
        continue;
      }
      // The count depends on whether both sides correct to the same words. If so the larger count
      // stays: 3 here and 5 in the backup give 5. If not, the old count belongs to another
      // correction and the backup's replaces it. SQLite evaluates the right-hand sides against the
      // old row, so setting corrected in the same UPDATE does not disturb the CASE. auto_added and
      // created_at of an existing row are left alone. A count below 1 is raised to 1.
      auto written =
          run(db,
              "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added, "
              "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(original COLLATE NOCASE) "
              "DO UPDATE SET occurrence_count = CASE WHEN correction_candidates.corrected = "
              "excluded.corrected THEN MAX(correction_candidates.occurrence_count, "
              "excluded.occurrence_count) ELSE excluded.occurrence_count END, corrected = excluded.corrected, "
              "updated_at = excluded.updated_at",
              {correction.original, correction.corrected, std::max<std::int64_t>(correction.occurrence_count, 1),
               flag(correction.auto_added), correction.created_at, correction.updated_at});
      if (!written) return std::unexpected(written.error());
      counts.learned_corrections += static_cast<std::uint64_t>(*written);
    }
    return counts;
  });
}

// The first unowned row that did not exist before the restore began.
Result<std::optional<std::string>> new_unowned(Database& db, std::string_view sql, std::initializer_list<Param> params,
                                               const std::set<std::string>& before) {
  // The query is expected to select ids of rows with an empty pack_id; this function only adds the
  // comparison with the ids read beforehand. An empty optional means there is no such row, which
  // is not an error.
  auto ids = texts(db, sql, params);
  if (!ids) return std::unexpected(ids.error());
  for (std::string& id : *ids) {
    if (!before.contains(id)) return std::optional<std::string>(std::move(id));
  }
  return std::optional<std::string>();
}

// What adding the shortcut by hand would refuse, a blank trigger and an empty expansion included.
std::optional<std::string> refuse_shortcut(const database::ExpanderSnippet& shortcut) {
  if (text::trim_white_space(shortcut.trigger).empty()) return "A shortcut needs a trigger.";
  if (shortcut.expansion.empty()) return "A shortcut needs an expansion.";
  return expander::refuse_snippet_texts(
      {shortcut.trigger, shortcut.expansion, shortcut.category, shortcut.spoken_name});
}

// The blank check treats text of white space alone as empty; what passes it must still satisfy the
// rule for learned corrections.
std::optional<std::string> refuse_restored_correction(const database::CorrectionCandidate& correction) {
  if (text::trim_white_space(correction.original).empty() || text::trim_white_space(correction.corrected).empty()) {
    return "A correction needs both the heard and the corrected words.";
  }
  return correction_learning::refuse_correction(correction.original, correction.corrected);
}

}  // namespace

// True only when both times can be parsed and the local one is strictly later. Local 10:00 against
// 09:00 keeps the local copy; equal times, or one that cannot be read, let the backup win.
bool local_copy_is_newer(std::string_view local_updated_at, std::string_view backup_updated_at) {
  const auto local = time_text::parse_stored_time(local_updated_at);
  const auto backup = time_text::parse_stored_time(backup_updated_at);
  return local && backup && *local > *backup;
}

Result<std::set<std::string>> read_id_set(Database& db, std::string_view query) {
  auto ids = texts(db, query, {});
  if (!ids) return std::unexpected(ids.error());
  return std::set<std::string>(ids->begin(), ids->end());
}

// Records the backup's packs and makes them owners of the rows this restore brought in.
// dictionary_ids and shortcut_ids must hold the ids from before the first write; rows listed there
// belonged to the user already and are not handed to a pack.
Result<std::uint64_t> restore_team_packs(Database& db, const std::vector<database::BackupPack>& packs,
                                         const std::set<std::string>& dictionary_ids,
                                         const std::set<std::string>& shortcut_ids) {
  return database::in_transaction(db, [&]() -> Result<std::uint64_t> {
    std::uint64_t recorded = 0;
    for (const auto& pack : packs) {
      if (pack.id.empty()) continue;
      auto stored = packs::read_pack_row(db, pack.id);
      if (!stored) return std::unexpected(stored.error());
      // A pack already known here is left as it is, and its rows are not linked again.
      if (*stored) continue;
      std::int64_t linked = 0;
      for (const auto& [term, set_name] : pack.terms) {
        // The term may have been stored under the local spelling of its set, so the name is
        // resolved the same way before the search.
        auto set = stored_set_name(db, set_name);
        if (!set) return std::unexpected(set.error());
        // Linking sets pack_id, so a row taken by one pack no longer matches here for the next;
        // when two packs list the same term, the earlier one gets it.
        auto id = new_unowned(
            db, "SELECT id FROM dictionary WHERE pack_id = '' AND term = ?1 AND COALESCE(vocab_set, '') = ?2",
            {term, *set}, dictionary_ids);
        if (!id) return std::unexpected(id.error());
        if (!*id) continue;
        auto changed = run(db, "UPDATE dictionary SET pack_id = ?1 WHERE id = ?2", {pack.id, **id});
        if (!changed) return std::unexpected(changed.error());
        linked += *changed;
      }
      for (const auto& trigger : pack.shortcuts) {
        auto id = new_unowned(db, "SELECT id FROM expander_snippets WHERE pack_id = '' AND trigger = ?1", {trigger},
                              shortcut_ids);
        if (!id) return std::unexpected(id.error());
        if (!*id) continue;
        auto changed = run(db, "UPDATE expander_snippets SET pack_id = ?1 WHERE id = ?2", {pack.id, **id});
        if (!changed) return std::unexpected(changed.error());
        linked += *changed;
      }
      // If everything the pack lists was here before or did not arrive, there is nothing for it to
      // own, and it is not recorded.
      if (linked == 0) continue;
      // A backup without an import time gets the time of this restore.
      const std::string imported = pack.imported_at.empty() ? time_text::now_rfc3339_utc() : pack.imported_at;
      auto inserted = run(db,
                          "INSERT INTO vocab_packs (id, name, edition, sets, created_at, imported_at) VALUES (?1, ?2, "
                          "?3, ?4, ?5, ?6)",
                          {pack.id, pack.name, pack.edition, list_text(pack.sets), pack.created_at, imported});
      if (!inserted) return std::unexpected(inserted.error());
      ++recorded;
    }
    return recorded;
  });
}

// Stops at the first database error and names the step in the sentence; records refused by the
// field checks are counted with a reason and do not stop it. The dictionary count sums new sets,
// preloaded and user terms, and terms added from corrections; the shortcut count includes deleted
// seeded ones.
std::expected<RestoreCounts, std::string> restore_user_data(Database& db, const database::BackupUserData& data) {
  std::set<std::string> dictionary_ids;
  std::set<std::string> shortcut_ids;
  // Has to come before the first write: read later, these sets would contain the restored rows,
  // and no pack could claim them. Without packs they are not needed and stay empty.
  if (!data.packs.empty()) {
    auto dictionary = read_id_set(db, "SELECT id FROM dictionary");
    if (!dictionary) return std::unexpected(failed("team packs", dictionary.error()));
    auto shortcuts = read_id_set(db, "SELECT id FROM expander_snippets");
    if (!shortcuts) return std::unexpected(failed("team packs", shortcuts.error()));
    dictionary_ids = std::move(*dictionary);
    shortcut_ids = std::move(*shortcuts);
  }
  RestoreCounts counts;
  // Comes before the terms, so that a term's set name finds the spelling stored here.
  auto sets = restore_vocab_sets(db, data.vocab_sets);
  if (!sets) return std::unexpected(failed("vocabulary sets", sets.error()));
  counts.dictionary += *sets;

  std::vector<database::DictionaryTerm> preloaded;
  std::vector<database::DictionaryTerm> user_terms;
  for (const auto& term : data.dictionary) {
    // The alternatives are checked in cleaned form, while the term is passed on with the list as
    // the backup has it.
    if (auto refused = dictionary::refuse_term_fields(term.term, dictionary::clean_alternatives(term.alternatives),
                                                      term.category)) {
      counts.skipped_terms.add(std::move(*refused));
      continue;
    }
    (is_preloaded(term) ? preloaded : user_terms).push_back(term);
  }
  // Called even when no preloaded term is left, because the deletions in the backup are applied
  // here too.
  auto preloaded_count = restore_preloaded(db, preloaded, data.dictionary_deleted);
  if (!preloaded_count) return std::unexpected(failed("dictionary", preloaded_count.error()));
  counts.dictionary += *preloaded_count;
  auto user_count = restore_user_terms(db, user_terms);
  if (!user_count) return std::unexpected(failed("dictionary", user_count.error()));
  counts.dictionary += *user_count;

  // Absent when the backup has no record of seeding. Nothing can then be concluded from a missing
  // shortcut, and none is deleted.
  if (data.shortcuts_seeded) {
    // Gets the full list rather than the storable one: a shortcut that is refused below is still
    // in the backup, and must not look as if it had been deleted there.
    auto deleted = restore_seeded(db, *data.shortcuts_seeded, data.shortcuts);
    if (!deleted) return std::unexpected(failed("text shortcuts", deleted.error()));
    counts.shortcuts += *deleted;
  }
  std::vector<database::ExpanderSnippet> storable_shortcuts;
  for (const auto& shortcut : data.shortcuts) {
    if (auto refused = refuse_shortcut(shortcut)) {
      counts.skipped_shortcuts.add(std::move(*refused));
      continue;
    }
    storable_shortcuts.push_back(shortcut);
  }
  auto shortcuts = restore_shortcuts(db, storable_shortcuts);
  if (!shortcuts) return std::unexpected(failed("text shortcuts", shortcuts.error()));
  counts.shortcuts += *shortcuts;

  std::vector<database::CorrectionCandidate> storable_corrections;
  for (const auto& correction : data.learned_corrections) {
    if (auto refused = refuse_restored_correction(correction)) {
      counts.skipped_corrections.add(std::move(*refused));
      continue;
    }
    storable_corrections.push_back(correction);
  }
  auto corrections = restore_corrections(db, storable_corrections);
  if (!corrections) return std::unexpected(failed("learned corrections", corrections.error()));
  counts.learned_corrections = corrections->learned_corrections;
  counts.kept_local = corrections->kept_local;
  // Needs the corrections just stored, as it works from the table. The terms it adds count as
  // dictionary changes.
  auto learned = dictionary::apply_learned_targets(db);
  if (!learned) return std::unexpected(failed("learned corrections", learned.error()));
  counts.dictionary += learned->size();

  // Last, because it links rows that the steps above have inserted. The number of packs is not
  // part of the counts.
  auto packs = restore_team_packs(db, data.packs, dictionary_ids, shortcut_ids);
  if (!packs) return std::unexpected(failed("team packs", packs.error()));
  return counts;
}

}  // namespace ferrowhistle::backup
