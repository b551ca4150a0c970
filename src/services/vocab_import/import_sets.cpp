/*
 * Turns the set names of incoming terms into stored set names, making missing sets on the way.
 * load fills a map of lower-cased names from the database and prepares one insert; resolve answers
 * from that map and adds each set it makes to it. mark_created belongs after the last resolve, so
 * that it takes account of every set made.
 */
#include "services/vocab_import/import_sets.h"

#include "services/database/list_queries.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/vocab_sets.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {

std::string set_name_key(std::string_view name) { return text::ascii_lowercase(name); }

database::Result<ImportSets> ImportSets::load(database::Database& db) {
  auto create = db.prepare("INSERT OR IGNORE INTO vocab_sets (name, active, created_at) VALUES (?1, 1, ?2)");
  if (!create) return std::unexpected(create.error());
  ImportSets sets(std::move(*create));
  auto stored = database::query_vocab_sets(db);
  if (!stored) return std::unexpected(stored.error());
  for (const database::VocabSet& set : *stored) sets.stored_.try_emplace(set_name_key(set.name), set.name);
  return sets;
}

database::Result<std::optional<std::string>> ImportSets::resolve(std::string_view name) {
  if (text::trim_white_space(name).empty()) return std::optional<std::string>(std::string());
  auto valid = dictionary::validate_vocab_set_name(name);
  // An outer success with nothing inside means a refused name; the error side is kept for database
  // failures.
  if (!valid) return std::optional<std::string>();
  const std::string key = set_name_key(*valid);
  if (auto known = stored_.find(key); known != stored_.end()) return std::optional<std::string>(known->second);
  create_.reset();
  if (auto bound = create_.bind_text(1, *valid); !bound) return std::unexpected(bound.error());
  if (auto bound = create_.bind_text(2, time_text::now_rfc3339_utc()); !bound) return std::unexpected(bound.error());
  if (auto ran = create_.run(); !ran) return std::unexpected(ran.error());
  created_.push_back(*valid);
  // Once "Cardio" is made, a later "cardio" finds it here and gets "Cardio" back without a second
  // insert.
  stored_.emplace(key, *valid);
  return std::optional<std::string>(std::move(*valid));
}

database::Status ImportSets::mark_created(database::Database& db) const {
  if (created_.empty()) return {};
  return dictionary::bump_dictionary_version(db);
}

}  // namespace ferrowhistle::vocab_import
