/*
 * Reads and writes single text values by key, each call preparing its own statement on the
 * caller's connection and handing on the first database error.
 */
#include "services/database/meta.h"

namespace ferrowhistle::database {

Result<std::optional<std::string>> get_meta_value(Database& db, std::string_view key) {
  auto statement = db.prepare("SELECT value FROM fw_meta WHERE key = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // A key without a row is a success holding nothing, so it differs from both a stored empty
  // string and a failed read.
  if (!*row) return std::optional<std::string>();
  auto value = statement->text(0);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

Status set_meta_value(Database& db, std::string_view key, std::string_view value) {
  // Insert and replace are one statement, so no look-up has to come first.
  auto statement = db.prepare(
      "INSERT INTO fw_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, key); !bound) return bound;
  if (auto bound = statement->bind_text(2, value); !bound) return bound;
  return statement->run();
}

}  // namespace ferrowhistle::database
