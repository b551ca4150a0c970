/*
 * Reconciles the dictionary's learned rows with the targets that list_learning_targets computes.
 * apply_learned_targets narrows that list to learned targets counted by total, then, inside one
 * transaction, passes each to store_target, which inserts a row, rewrites its alternatives or
 * leaves it alone. The ids of these targets collect in a keep set, and retire_learned_rows
 * afterwards deletes unedited learned rows outside it. A set of term keys, loaded at the start of
 * the transaction and extended with each insert, stops a learned term from being stored beside an
 * equal one.
 */
#include "services/dictionary/learned_terms.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/log.h"
#include "services/database/json_fields.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/learning_targets.h"
#include "services/dictionary/term_key.h"
#include "util/time_text.h"

namespace ferrowhistle::dictionary {
namespace {

using database::Database;
using database::Result;
using database::Status;

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

struct StoredRow {
  std::optional<std::vector<std::string>> alternatives;  // none when the stored text is no list
  bool user_modified = false;
};

// The outer result carries a database failure, the inner optional a missing row. A row whose
// alternatives are NULL or unparsable is still returned, with no list in it.
Result<std::optional<StoredRow>> read_row(Database& db, std::string_view id) {
  auto statement = db.prepare("SELECT alternatives, COALESCE(user_modified, 0) FROM dictionary WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<StoredRow>();
  StoredRow stored;
  if (statement->column_type(0) != database::ColumnType::Null) {
    auto text = statement->text(0);
    if (!text) return std::unexpected(text.error());
    stored.alternatives = database::json_fields::parse_string_list(*text);
  }
  auto modified = statement->int64(1);
  if (!modified) return std::unexpected(modified.error());
  stored.user_modified = *modified != 0;
  return std::optional<StoredRow>(std::move(stored));
}

// Binds the values to ?1, ?2 and so on in list order. They are views, so temporaries such as the
// JSON text must live until run returns, which holds when they are created in the call itself.
Status run_with_texts(Database& db, std::string_view sql, std::initializer_list<std::string_view> values) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  int index = 1;
  for (std::string_view value : values) {
    if (auto bound = statement->bind_text(index++, value); !bound) return bound;
  }
  return statement->run();
}

Status insert_learned_row(Database& db, std::string_view id, std::string_view target,
                          const std::vector<std::string>& alternatives) {
  return run_with_texts(
      db,
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at) "
      "VALUES (?1, ?2, ?3, 'general', 1, 'general', ?4)",
      {id, target, alternatives_json_text(alternatives), time_text::now_rfc3339_utc()});
}

// Brings one learned target's row in line; true when it inserted the row. A target that is the same
// term as a stored row (stored_keys) is not added beside it.
Result<bool> store_target(Database& db, const LearningTarget& target, std::unordered_set<std::string>& stored_keys) {
  const std::string id = learned_term_id(target.target);
  std::vector<std::string> alternatives;
  for (const LearnedOriginal& original : target.originals) {
    if (original.applies) alternatives.push_back(original.original);
  }
  auto stored = read_row(db, id);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) {
    const StoredRow& row = **stored;
    if (row.user_modified) return false;
    // The comparison is order-sensitive: stored [a, b] against wanted [b, a] is rewritten. A row
    // without a readable list stays as it is when no original applies, and otherwise gets a fresh
    // list.
    const bool same = row.alternatives ? *row.alternatives == alternatives : alternatives.empty();
    if (same) return false;
    if (auto updated = run_with_texts(db, "UPDATE dictionary SET alternatives = ?2 WHERE id = ?1",
                                      {id, alternatives_json_text(alternatives)});
        !updated) {
      return std::unexpected(updated.error());
    }
    return false;
  }
  // The id lookup comes first because the target's own row may be among the stored keys; testing
  // the keys earlier could end the call before its alternatives are brought up to date.
  std::string key = term_key(target.target);
  if (stored_keys.contains(key)) return false;
  if (auto inserted = insert_learned_row(db, id, target.target, alternatives); !inserted) {
    return std::unexpected(inserted.error());
  }
  stored_keys.insert(std::move(key));
  return true;
}

// Deletes the learned rows, not edited by the user, whose id is not kept.
Status retire_learned_rows(Database& db, const std::unordered_set<std::string>& keep) {
  auto statement = db.prepare("SELECT id FROM dictionary WHERE id LIKE 'learned-%' AND COALESCE(user_modified, 0) = 0");
  if (!statement) return std::unexpected(statement.error());
  // The ids are read in full before the first delete, so the deletes do not change the table under
  // a running query. With an empty keep set, all unedited learned rows go.
  auto ids = database::read_text_column(*statement);
  if (!ids) return std::unexpected(ids.error());
  for (const std::string& id : *ids) {
    if (keep.contains(id)) continue;
    if (auto deleted = run_with_texts(db, "DELETE FROM dictionary WHERE id = ?1", {id}); !deleted) return deleted;
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> apply_learned_targets(Database& db) {
  auto targets = list_learning_targets(db);
  if (!targets) return std::unexpected(targets.error());
  std::erase_if(*targets, [](const LearningTarget& target) { return !target.by_total || target.state != "learned"; });

  auto inserted = database::in_transaction(db, [&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> added;
    std::unordered_set<std::string> keep;
    auto stored_keys = stored_term_keys(db);
    if (!stored_keys) return std::unexpected(stored_keys.error());
    for (const LearningTarget& target : *targets) {
      // Recorded whatever store_target then decides, since a row that was already in line also
      // answers false and must survive the retirement below.
      keep.insert(learned_term_id(target.target));
      auto stored = store_target(db, target, *stored_keys);
      if (!stored) return std::unexpected(stored.error());
      if (*stored) added.push_back(target.target);
    }
    if (auto retired = retire_learned_rows(db, keep); !retired) return std::unexpected(retired.error());
    return added;
  });
  if (inserted && !inserted->empty()) {
    kLog.info("Learned {} term(s) from Apply and Learn into the dictionary", inserted->size());
  }
  return inserted;
}

}  // namespace ferrowhistle::dictionary
