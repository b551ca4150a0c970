#include "services/library/substring_index.h"

#include <limits>

#include "services/database/transaction.h"

namespace ferrowhistle::library {
namespace {

constexpr std::int64_t kComplete = std::numeric_limits<std::int64_t>::max();

Result<std::int64_t> filled_upto(Database& db) {
  return database::query_int64(db, "SELECT upto FROM transcriptions_substring_filled");
}

}  // namespace

Result<bool> substring_index_complete(Database& db) {
  auto upto = filled_upto(db);
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete;
}

Result<bool> fill_substring_index(Database& db, std::int64_t rows) {
  return database::in_transaction(db, [&]() -> Result<bool> {
    auto upto = filled_upto(db);
    if (!upto) return std::unexpected(upto.error());
    if (*upto == kComplete) return true;
    auto last = db.prepare(
        "SELECT MAX(rowid) FROM (SELECT rowid FROM transcriptions WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)");
    if (!last) return std::unexpected(last.error());
    if (auto bound = last->bind_int64(1, *upto); !bound) return std::unexpected(bound.error());
    if (auto bound = last->bind_int64(2, rows); !bound) return std::unexpected(bound.error());
    auto row = last->step();
    if (!row) return std::unexpected(row.error());
    // The triggers keep every row from here on, so nothing written meanwhile is missed.
    const bool done = last->column_type(0) == database::ColumnType::Null;
    const std::int64_t until = done ? kComplete : *last->int64(0);
    if (!done) {
      auto insert = db.prepare(
          "INSERT INTO transcriptions_substring(rowid, text) SELECT rowid, text FROM transcriptions "
          "WHERE rowid > ?1 AND rowid <= ?2");
      if (!insert) return std::unexpected(insert.error());
      if (auto bound = insert->bind_int64(1, *upto); !bound) return std::unexpected(bound.error());
      if (auto bound = insert->bind_int64(2, until); !bound) return std::unexpected(bound.error());
      if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());
    }
    auto mark = db.prepare("UPDATE transcriptions_substring_filled SET upto = ?1");
    if (!mark) return std::unexpected(mark.error());
    if (auto bound = mark->bind_int64(1, until); !bound) return std::unexpected(bound.error());
    if (auto ran = mark->run(); !ran) return std::unexpected(ran.error());
    return done;
  });
}

}  // namespace ferrowhistle::library
