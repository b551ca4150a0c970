/*
 * Makes, stores, finds and serialises dictionary terms, and records tombstones for deleted ones.
 * Rows are read and written through prepared statements whose errors go straight back to the
 * caller. Comparisons between terms go through term_key on both sides, so they are done here
 * rather than in SQL. The JSON writers append to one shared string, which lets a long list be
 * built in a single buffer.
 */
#include "services/dictionary/dictionary_terms.h"

#include <fmt/format.h>

#include "services/database/list_queries.h"
#include "services/database/row_readers.h"
#include "services/dictionary/stable_ids.h"
#include "services/dictionary/term_key.h"
#include "services/dictionary/vocab_sets.h"
#include "util/json_text.h"
#include "util/text_limits.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/uuid.h"

namespace ferrowhistle::dictionary {

using database::Database;
using database::DictionaryTerm;

// The id is random, so two calls with the same text give two different ids. vocab_set keeps its
// default; a caller that wants the term in a set must fill it in before insert_dictionary_term.
DictionaryTerm new_dictionary_term(std::string term, std::vector<std::string> alternatives, std::string category,
                                   bool use_in_prompt) {
  DictionaryTerm made;
  made.id = uuid::new_v4();
  made.term = std::move(term);
  made.alternatives = std::move(alternatives);
  made.category = std::move(category);
  made.use_in_prompt = use_in_prompt;
  made.specialty = "general";
  made.created_at = time_text::now_rfc3339_utc();
  made.user_modified = false;
  return made;
}

// An empty list becomes an empty JSON array, not null.
std::string alternatives_json_text(const std::vector<std::string>& alternatives) {
  return json_text::dump(nlohmann::ordered_json(alternatives));
}

// A plain INSERT: a row that breaks a constraint of the table comes back as an error and replaces
// nothing. The dictionary version is not advanced here.
database::Status insert_dictionary_term(Database& db, const DictionaryTerm& term) {
  auto statement = db.prepare(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
      "user_modified, vocab_set) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!statement) return std::unexpected(statement.error());
  // The order of the binds must follow the column list above. All nine run before the loop looks
  // at them, and the first failure is the one returned.
  const database::Status bound[] = {
      statement->bind_text(1, term.id),
      statement->bind_text(2, term.term),
      statement->bind_text(3, alternatives_json_text(term.alternatives)),
      statement->bind_text(4, term.category),
      statement->bind_int64(5, term.use_in_prompt ? 1 : 0),
      statement->bind_text(6, term.specialty),
      statement->bind_text(7, term.created_at),
      statement->bind_int64(8, term.user_modified ? 1 : 0),
      statement->bind_text(9, term.vocab_set),
  };
  for (const database::Status& step : bound) {
    if (!step) return step;
  }
  return statement->run();
}

database::Result<std::optional<DictionaryTerm>> find_dictionary_term(Database& db, std::string_view id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM dictionary WHERE id = ?1", database::kDictionaryTermColumns);
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // A missing id is an ordinary answer, an empty optional; the error side is kept for database
  // failures.
  if (!*row) return std::optional<DictionaryTerm>();
  auto term = database::read_dictionary_term_row(*statement);
  if (!term) return std::unexpected(term.error());
  return std::optional<DictionaryTerm>(std::move(*term));
}

// Walks the terms of one set and stops at the first whose key equals that of the given term, so
// the cost grows with the size of the set.
database::Result<bool> set_holds_term(Database& db, std::string_view vocab_set, std::string_view term) {
  auto statement = db.prepare("SELECT term FROM dictionary WHERE vocab_set = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, vocab_set); !bound) return std::unexpected(bound.error());
  const std::string key = term_key(term);
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // No further row means the whole set was compared without a match.
    if (!*row) return false;
    auto stored = statement->text(0);
    if (!stored) return std::unexpected(stored.error());
    if (term_key(*stored) == key) return true;
  }
}

// Covers all sets at once, and terms with the same key share one entry, so the result can be
// smaller than the table. One pass here serves many lookups, where set_holds_term would run a
// query for each.
database::Result<std::unordered_set<std::string>> stored_term_keys(Database& db) {
  auto statement = db.prepare("SELECT term FROM dictionary");
  if (!statement) return std::unexpected(statement.error());
  std::unordered_set<std::string> keys;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return keys;
    auto stored = statement->text(0);
    if (!stored) return std::unexpected(stored.error());
    keys.insert(term_key(*stored));
  }
}

// The preloaded test comes first, so an id that passed both would get its edition as the category.
// nullopt means the id is of neither kind.
std::optional<std::string> tombstone_category(std::string_view id) {
  if (const auto edition = preloaded_edition_of(id)) return std::string(*edition);
  if (id.starts_with(kLearnedIdPrefix)) return std::string("learned");
  return std::nullopt;
}

database::Status write_tombstone(Database& db, std::string_view id, std::string_view category,
                                 std::string_view created_at) {
  // With OR IGNORE, a conflict with a stored row keeps that row, including its category and
  // created_at, and the call still succeeds.
  auto statement =
      db.prepare("INSERT OR IGNORE INTO dictionary_tombstones (id, category, created_at) VALUES (?1, ?2, ?3)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return bound;
  if (auto bound = statement->bind_text(2, category); !bound) return bound;
  if (auto bound = statement->bind_text(3, created_at); !bound) return bound;
  return statement->run();
}

// No name and a name of white space alone both mean no set and give an empty string. An unknown
// name is an error, so a mistyped set is not silently taken for none.
std::expected<std::string, std::string> resolve_term_vocab_set(Database& db, std::optional<std::string_view> name) {
  if (!name) return std::string();
  const std::string_view trimmed = text::trim_white_space(*name);
  if (trimmed.empty()) return std::string();
  auto found = find_vocab_set_name(db, trimmed);
  if (!found) return std::unexpected(fmt::format("Failed to read vocabulary sets: {}", found.error().display()));
  if (!*found)
    return std::unexpected(fmt::format("There is no vocabulary set called {}.", text::quoted_prefix(trimmed)));
  // The outer layer is the database result and the inner one the optional name. The answer is the
  // name the lookup gave back, not the caller's trimmed text.
  return std::move(**found);
}

// Appends without clearing out, so the list writer can call it repeatedly on one buffer. Members
// appear in the order of the calls below.
void append_dictionary_term_json(std::string& out, const DictionaryTerm& term) {
  // The prefix carries the punctuation and the key, already in JSON form, and is added as it
  // stands; only the value goes through append_string. The opening brace is part of the first
  // prefix, so that call must stay first.
  auto text_member = [&out](std::string_view prefix, std::string_view value) {
    out += prefix;
    json_text::append_string(out, value);
  };
  auto flag_member = [&out](std::string_view prefix, bool value) {
    out += prefix;
    out += value ? "true" : "false";
  };
  text_member("{\"id\":", term.id);
  text_member(",\"term\":", term.term);
  out += ",\"alternatives\":[";
  for (std::size_t i = 0; i < term.alternatives.size(); ++i) {
    if (i > 0) out += ',';
    json_text::append_string(out, term.alternatives[i]);
  }
  out += ']';
  text_member(",\"category\":", term.category);
  flag_member(",\"use_in_prompt\":", term.use_in_prompt);
  text_member(",\"specialty\":", term.specialty);
  text_member(",\"created_at\":", term.created_at);
  flag_member(",\"user_modified\":", term.user_modified);
  text_member(",\"vocab_set\":", term.vocab_set);
  out += '}';
}

std::string dictionary_term_json_text(const DictionaryTerm& term) {
  std::string out;
  append_dictionary_term_json(out, term);
  return out;
}

std::string dictionary_terms_json_text(std::span<const DictionaryTerm> terms) {
  // About 300 bytes a term: one allocation instead of a doubling chain over many megabytes.
  constexpr std::size_t kTypicalTermBytes = 320;
  std::string out;
  // The 2 is for the brackets: 10000 terms reserve 3200002 bytes. It is an estimate, not a limit,
  // and the string still grows if the terms need more.
  out.reserve(2 + terms.size() * kTypicalTermBytes);
  out += '[';
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // The comma goes before every term but the first, so one term gets none and an empty span
    // gives [].
    if (i > 0) out += ',';
    append_dictionary_term_json(out, terms[i]);
  }
  out += ']';
  return out;
}

}  // namespace ferrowhistle::dictionary
