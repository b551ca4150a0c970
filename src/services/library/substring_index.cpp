#include "services/library/substring_index.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>

#include "services/database/schema.h"
#include "services/database/transaction.h"

namespace ferrowhistle::library {
namespace {

constexpr std::int64_t kComplete = std::numeric_limits<std::int64_t>::max();

std::string_view table_of(TextIndex index) {
  return index == TextIndex::Substring ? "transcriptions_substring" : "transcriptions_short";
}

Result<std::int64_t> filled_upto(Database& db, TextIndex index) {
  return database::query_int64(db, fmt::format("SELECT upto FROM {}_filled", table_of(index)));
}

// One slice of one index, in its own transaction; true once the index is complete.
Result<bool> fill_index(Database& db, TextIndex index, std::int64_t rows) {
  const std::string_view table = table_of(index);
  return database::in_transaction(db, [&]() -> Result<bool> {
    auto upto = filled_upto(db, index);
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
      auto insert = db.prepare(fmt::format(
          "INSERT INTO {}(rowid, text) SELECT rowid, text FROM transcriptions WHERE rowid > ?1 AND rowid <= ?2",
          table));
      if (!insert) return std::unexpected(insert.error());
      if (auto bound = insert->bind_int64(1, *upto); !bound) return std::unexpected(bound.error());
      if (auto bound = insert->bind_int64(2, until); !bound) return std::unexpected(bound.error());
      if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());
    }
    auto mark = db.prepare(fmt::format("UPDATE {}_filled SET upto = ?1", table));
    if (!mark) return std::unexpected(mark.error());
    if (auto bound = mark->bind_int64(1, until); !bound) return std::unexpected(bound.error());
    if (auto ran = mark->run(); !ran) return std::unexpected(ran.error());
    return done;
  });
}

}  // namespace

Result<std::optional<std::int64_t>> text_index_filled_upto(Database& db, TextIndex index) {
  auto upto = filled_upto(db, index);
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete ? std::nullopt : std::optional(*upto);
}

Result<bool> text_index_complete(Database& db, TextIndex index) {
  auto upto = filled_upto(db, index);
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete;
}

Result<bool> search_indexes_complete(Database& db) {
  for (const TextIndex index : {TextIndex::Substring, TextIndex::Short}) {
    auto complete = text_index_complete(db, index);
    if (!complete || !*complete) return complete;
  }
  return database::has_unreadable_index(db);
}

Result<bool> fill_search_indexes(Database& db, std::int64_t rows) {
  for (const TextIndex index : {TextIndex::Substring, TextIndex::Short}) {
    auto complete = text_index_complete(db, index);
    if (!complete) return std::unexpected(complete.error());
    if (*complete) continue;
    auto filled = fill_index(db, index, rows);
    // The next index waits for the next slice.
    if (!filled || !*filled) return filled;
  }
  auto present = database::has_unreadable_index(db);
  if (!present) return std::unexpected(present.error());
  if (!*present) {
    if (auto made = database::add_unreadable_index(db); !made) return std::unexpected(made.error());
  }
  return true;
}

}  // namespace ferrowhistle::library
