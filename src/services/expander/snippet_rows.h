#pragma once
// What the shortcut writers share: the database lock, the insert of one row and the existence test
// of a trigger.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/database_error.h"
#include "services/database/records.h"
#include "services/expander/spoken_names.h"

namespace ferrowhistle::expander {

// Runs work (returning std::expected<T, std::string>) with the connection, holding the database
// lock for its whole run; "Database not initialized" when there is no connection.
template <class Work>
auto with_database_lock(const DatabaseSlot& db_slot, Work work) -> std::invoke_result_t<Work, database::Database&> {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  return work(**db);
}

enum class OnTriggerTaken { Fail, Ignore };

// The insert of whole shortcut rows (pack_id keeps its empty default), prepared once for a write
// of many rows.
class SnippetInsert {
 public:
  static database::Result<SnippetInsert> prepare(database::Database& db, OnTriggerTaken on_taken);
  // True when the row was written, false when an existing trigger made SQLite ignore it.
  database::Result<bool> run(const database::ExpanderSnippet& snippet);

 private:
  SnippetInsert(database::Database& db, database::Statement statement) : db_(&db), statement_(std::move(statement)) {}
  database::Database* db_;
  database::Statement statement_;
};

// A new record for each input (new id, created now), with its spoken name cleaned and, for an
// imported element, its enabled flag. Texts are kept as given.
template <class Input>
std::vector<database::ExpanderSnippet> new_snippet_records(const std::vector<Input>& inputs) {
  std::vector<database::ExpanderSnippet> records;
  records.reserve(inputs.size());
  for (const Input& input : inputs) {
    records.push_back(new_snippet_id_and_time(input.trigger, input.expansion, input.category, input.case_sensitive));
    if constexpr (requires { input.enabled; }) records.back().enabled = input.enabled;
    records.back().spoken_name = clean_spoken_name(input.spoken_name);
  }
  return records;
}

// Whether a stored shortcut has exactly this trigger.
database::Result<bool> trigger_exists(database::Database& db, std::string_view trigger);

}  // namespace ferrowhistle::expander
