/*
 * Reads everything a backup contains out of the database into one payload: transcriptions,
 * settings, dictionary, shortcuts, corrections, vocabulary sets, voice commands and team packs.
 * Each part is read in turn, and the first failure ends the collection with a sentence that names
 * the part, so no partial payload is returned. Team packs are put together here from three tables,
 * while most other parts come from ready-made list queries.
 */
#include "services/backup/backup_payload.h"

#include <fmt/format.h>

#include "services/database/list_queries.h"
#include "services/database/meta.h"
#include "services/database/row_readers.h"
#include "services/library/rows.h"
#include "util/json_text.h"

namespace ferrowhistle::backup {
namespace {

using database::Database;
using database::DatabaseError;
using database::Result;

// The id breaks ties between equal dates, so the order is the same on each run. A NULL target_app
// is read as empty text.
constexpr std::string_view kTranscriptionQuery =
    "SELECT id, text, source, duration_ms, audio_length_secs, created_at, updated_at, is_favorite, tags, "
    "COALESCE(target_app, '') FROM transcriptions ORDER BY created_at DESC, id ASC";

Result<std::vector<database::TranscriptionRecord>> read_all_transcriptions(Database& db) {
  auto statement = db.prepare(kTranscriptionQuery);
  if (!statement) return std::unexpected(statement.error());
  return library::collect_rows(*statement, database::read_transcription_row);
}

// Only a database error fails. Settings that were never stored, or whose text is not valid JSON,
// become an empty object, so broken settings do not block a backup of the rest. Valid JSON of
// another type is returned as it is.
Result<nlohmann::ordered_json> read_settings(Database& db) {
  auto stored = database::get_meta_value(db, kBackupSettingsKey);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return nlohmann::ordered_json::object();
  // The last argument turns exceptions off, so a syntax error gives a discarded value to test for.
  auto parsed = nlohmann::ordered_json::parse(**stored, nullptr, false);
  if (parsed.is_discarded()) return nlohmann::ordered_json::object();
  return parsed;
}

// Turns a database error into the user's sentence by putting the error text in place of "{}". The
// sentence arrives as a parameter and cannot be checked at compile time, hence fmt::runtime; each
// one passed in needs a valid format.
template <class T>
std::expected<T, std::string> step(Result<T> result, std::string_view sentence) {
  if (!result) return std::unexpected(fmt::format(fmt::runtime(sentence), result.error().display()));
  return std::move(*result);
}

}  // namespace

Result<std::vector<database::BackupPack>> list_team_pack_contents(Database& db) {
  auto packs = database::list_vocab_packs(db);
  if (!packs) return std::unexpected(packs.error());
  // Both statements are prepared once, before the loop, and run again for each pack with a new id.
  auto terms = db.prepare("SELECT term, COALESCE(vocab_set, '') FROM dictionary WHERE pack_id = ?1");
  if (!terms) return std::unexpected(terms.error());
  auto shortcuts = db.prepare("SELECT trigger FROM expander_snippets WHERE pack_id = ?1");
  if (!shortcuts) return std::unexpected(shortcuts.error());
  std::vector<database::BackupPack> contents;
  for (const auto& summary : *packs) {
    database::BackupPack pack;
    // Copies just the header part of the summary; terms and shortcuts start empty and are filled
    // below.
    static_cast<database::PackHeader&>(pack) = summary;
    // SQLite refuses a new binding on a statement that has been stepped and not reset, so this
    // must come before the bind. On the first pass it changes nothing.
    terms->reset();
    if (auto bound = terms->bind_text(1, summary.id); !bound) return std::unexpected(bound.error());
    while (true) {
      auto stepped = terms->step();
      if (!stepped) return std::unexpected(stepped.error());
      // A step that succeeds but holds false means there are no more rows. A pack without terms
      // therefore still ends up in the result, with an empty list.
      if (!*stepped) break;
      auto term = terms->text(0);
      if (!term) return std::unexpected(term.error());
      auto vocab_set = terms->text(1);
      if (!vocab_set) return std::unexpected(vocab_set.error());
      pack.terms.emplace_back(std::move(*term), std::move(*vocab_set));
    }
    // Same order as for the terms: reset, bind, then read, or the second pack's bind would fail.
    shortcuts->reset();
    if (auto bound = shortcuts->bind_text(1, summary.id); !bound) return std::unexpected(bound.error());
    auto triggers = database::read_text_column(*shortcuts);
    if (!triggers) return std::unexpected(triggers.error());
    pack.shortcuts = std::move(*triggers);
    contents.push_back(std::move(pack));
  }
  return contents;
}

std::expected<BackupPayload, std::string> collect_backup_data(Database& db) {
  BackupPayload payload;
  auto transcriptions = step(read_all_transcriptions(db), "Could not read transcriptions: {}");
  if (!transcriptions) return std::unexpected(transcriptions.error());
  payload.transcriptions = std::move(*transcriptions);

  auto settings = step(read_settings(db), "Could not read settings: {}");
  if (!settings) return std::unexpected(settings.error());
  payload.settings = std::move(*settings);

  auto& data = payload.user_data;
  auto dictionary = step(database::list_user_dictionary_terms(db), "Could not read the dictionary: {}");
  if (!dictionary) return std::unexpected(dictionary.error());
  data.dictionary = std::move(*dictionary);
  // Deleted terms are collected beside the live ones, and a failure uses the same sentence because
  // both belong to the dictionary.
  auto deleted = step(database::list_dictionary_tombstones(db), "Could not read the dictionary: {}");
  if (!deleted) return std::unexpected(deleted.error());
  data.dictionary_deleted = std::move(*deleted);

  auto snippets = step(database::list_expander_snippets(db), "Could not read text shortcuts: {}");
  if (!snippets) return std::unexpected(snippets.error());
  data.shortcuts = std::move(*snippets);
  auto seeded = step(database::list_seeded_shortcuts(db), "Could not read text shortcuts: {}");
  if (!seeded) return std::unexpected(seeded.error());
  // Creates the list before filling it, so a database without seeded shortcuts gives a present but
  // empty list, which differs from an absent one.
  data.shortcuts_seeded.emplace();
  for (auto& [set_name, trigger] : *seeded) data.shortcuts_seeded->push_back({std::move(set_name), std::move(trigger)});

  auto corrections = step(database::list_correction_candidates(db), "Could not read learned corrections: {}");
  if (!corrections) return std::unexpected(corrections.error());
  data.learned_corrections = std::move(*corrections);

  auto sets = step(database::query_vocab_sets(db), "Could not read vocabulary sets: {}");
  if (!sets) return std::unexpected(sets.error());
  data.vocab_sets = std::move(*sets);
  // Clears the counts on the collected copies only, so the payload carries none and the database
  // stays as it was.
  for (auto& set : data.vocab_sets) set.term_count.reset();

  auto commands = step(database::read_voice_command_rows(db), "Could not read voice commands: {}");
  if (!commands) return std::unexpected(commands.error());
  data.voice_commands = std::move(*commands);

  // list_team_pack_contents returns a plain database Result like the other reads, so an error from
  // any of its three queries gets this one sentence.
  auto packs = step(list_team_pack_contents(db), "Could not read team packs: {}");
  if (!packs) return std::unexpected(packs.error());
  data.packs = std::move(*packs);
  return payload;
}

}  // namespace ferrowhistle::backup
