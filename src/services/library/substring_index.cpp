#include "services/library/substring_index.h"

#include <fmt/format.h>

#include <limits>
#include <string>
#include <string_view>

#include "services/database/schema.h"
#include "services/database/transaction.h"

namespace ferrowhistle::library {
namespace {

constexpr std::int64_t kComplete = std::numeric_limits<std::int64_t>::max();
constexpr FillPart kParts[] = {FillPart::UnreadableRows, FillPart::Substring, FillPart::Short};

std::string_view table_of(TextIndex index) {
  return index == TextIndex::Substring ? "transcriptions_substring" : "transcriptions_short";
}

std::string_view table_of(FillPart part) {
  switch (part) {
    case FillPart::UnreadableRows:
      return "transcriptions_unreadable";
    case FillPart::Substring:
      return table_of(TextIndex::Substring);
    case FillPart::Short:
      return table_of(TextIndex::Short);
  }
  return {};
}

// What a slice of the part adds: the rows with ?1 < rowid <= ?2.
std::string slice_insert(FillPart part) {
  if (part == FillPart::UnreadableRows) {
    return fmt::format(
        "INSERT OR IGNORE INTO transcriptions_unreadable (row) SELECT rowid FROM transcriptions "
        "WHERE rowid > ?1 AND rowid <= ?2 AND ({})",
        database::unreadable_transcription_condition());
  }
  return fmt::format(
      "INSERT INTO {}(rowid, text) SELECT rowid, text FROM transcriptions WHERE rowid > ?1 AND rowid <= ?2",
      table_of(part));
}

Result<std::int64_t> filled_upto(Database& db, std::string_view table) {
  return database::query_int64(db, fmt::format("SELECT upto FROM {}_filled", table));
}

// One slice of one part, in its own transaction; true once the part is complete.
Result<bool> fill_part(Database& db, FillPart part, std::int64_t rows) {
  const std::string_view table = table_of(part);
  return database::in_transaction(db, [&]() -> Result<bool> {
    auto upto = filled_upto(db, table);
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
      auto insert = db.prepare(slice_insert(part));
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
  auto upto = filled_upto(db, table_of(index));
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete ? std::nullopt : std::optional(*upto);
}

Result<bool> text_index_complete(Database& db, TextIndex index) {
  auto upto = filled_upto(db, table_of(index));
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete;
}

Result<std::optional<FillPart>> next_fill_part(Database& db) {
  for (const FillPart part : kParts) {
    auto upto = filled_upto(db, table_of(part));
    if (!upto) return std::unexpected(upto.error());
    if (*upto != kComplete) return part;
  }
  return std::nullopt;
}

Result<bool> search_indexes_complete(Database& db) {
  auto next = next_fill_part(db);
  if (!next) return std::unexpected(next.error());
  return !next->has_value();
}

Result<bool> fill_search_indexes(Database& db, std::int64_t rows) {
  auto next = next_fill_part(db);
  if (!next) return std::unexpected(next.error());
  if (!*next) return true;
  // The next part waits for the next slice, sized for it.
  auto filled = fill_part(db, **next, rows);
  if (!filled || !*filled) return filled;
  return search_indexes_complete(db);
}

}  // namespace ferrowhistle::library
