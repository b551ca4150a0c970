#include "services/database/local_days.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>
#include <optional>

#include "core/log.h"
#include "services/database/meta.h"
#include "services/database/transaction.h"

namespace ferrowhistle::database {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::database"};

constexpr std::string_view kZoneKey = "transcription_days_zone";
// How the triggers count a row; a file whose triggers count otherwise gets them anew, and its
// totals are counted again.
constexpr std::string_view kCountingKey = "transcription_days_counting";
constexpr std::string_view kCounting = "3";
// Triggers that counted every row as these do, without the mark of a count under way: their totals
// hold, only the triggers are made anew.
constexpr std::string_view kUnmarkedCounting = "2";
// The mark of a count made a slice at a time: the triggers count a row only up to it, and the
// slices count the rows after it. The largest rowid there is when no count is under way.
constexpr std::string_view kCountedUpTo = "transcription_days_filled";
constexpr std::int64_t kAllCounted = std::numeric_limits<std::int64_t>::max();

// The values of one transcription as the totals count them; the bounds are those of the stored
// check, so that rows stored before it cannot break a total. Seconds are kept as whole
// microseconds so that adding and taking away leaves no rounding behind.
std::string day_of(std::string_view row) { return fmt::format("COALESCE(DATE({}.created_at, 'localtime'), '')", row); }
std::string app_of(std::string_view row) { return fmt::format("COALESCE({}.target_app, '')", row); }
std::string duration_of(std::string_view row) {
  return fmt::format("CAST(MIN(MAX(COALESCE({}.duration_ms, 0), 0), 2592000000) AS INTEGER)", row);
}
// A count outside 0 to a million (the most words a stored text holds) was not written by the
// word-count triggers and counts as 0.
std::string words_of(std::string_view words) {
  return fmt::format("(CASE WHEN ({0}) BETWEEN 0 AND 1000000 THEN ({0}) ELSE 0 END)", words);
}
std::string audio_us_of(std::string_view row) {
  return fmt::format("CAST(ROUND(MIN(MAX(COALESCE({}.audio_length_secs, 0.0), 0.0), 2592000.0) * 1000000) AS INTEGER)",
                     row);
}

// Adds one row's values (sign "") or takes them away (sign "-"), its word count given by words.
// Only additions, so the triggers may fire in any order; a day or application left with nothing
// is removed.
std::string add_row(std::string_view row, std::string_view sign, std::string_view words) {
  return fmt::format(
      "INSERT INTO transcription_days (day, sessions, words, duration_ms, audio_us) "
      "VALUES ({0}, {5}1, {5}({2}), {5}{3}, {5}{4}) ON CONFLICT (day) DO UPDATE SET "
      "sessions = sessions + excluded.sessions, words = words + excluded.words, "
      "duration_ms = duration_ms + excluded.duration_ms, audio_us = audio_us + excluded.audio_us;"
      "INSERT INTO transcription_apps (app, sessions, words) VALUES ({1}, {5}1, {5}({2})) "
      "ON CONFLICT (app) DO UPDATE SET sessions = sessions + excluded.sessions, words = words + excluded.words;",
      day_of(row), app_of(row), words_of(words), duration_of(row), audio_us_of(row), sign);
}

std::string remove_row(std::string_view row) {
  return add_row(row, "-", fmt::format("{}.word_count", row)) +
         fmt::format(
             "DELETE FROM transcription_days WHERE day = {} AND sessions = 0 AND words = 0 AND duration_ms = 0 "
             "AND audio_us = 0;"
             "DELETE FROM transcription_apps WHERE app = {} AND sessions = 0 AND words = 0;",
             day_of(row), app_of(row));
}

// A row the triggers count: one at or before the mark of a count under way.
std::string counted(std::string_view row) {
  return fmt::format("{}.rowid <= (SELECT upto FROM {})", row, kCountedUpTo);
}

// The totals emptied and the mark set before the first row, for a count in the given zone.
Status begin_count(Database& db, const std::string& zone, bool first) {
  kLog.info("Library: counting the daily totals for {}, a slice at a time",
            first ? "the first time" : "a new time zone");
  return in_transaction(db, [&]() -> Status {
    if (auto emptied = db.execute(fmt::format("DELETE FROM transcription_days; DELETE FROM transcription_apps; "
                                              "UPDATE {} SET upto = {};",
                                              kCountedUpTo, std::numeric_limits<std::int64_t>::min()));
        !emptied) {
      return emptied;
    }
    return set_meta_value(db, kZoneKey, zone);
  });
}

Result<std::int64_t> counted_up_to(Database& db) {
  return query_int64(db, fmt::format("SELECT COALESCE((SELECT upto FROM {}), {})", kCountedUpTo, kAllCounted));
}

// The rowid of the last of the next `rows` transcriptions after the mark; none when none is left.
Result<std::optional<std::int64_t>> slice_end(Database& db, std::int64_t mark, std::int64_t rows) {
  auto statement =
      db.prepare("SELECT MAX(rowid) FROM (SELECT rowid FROM transcriptions WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, mark); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, rows); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row || statement->column_type(0) == ColumnType::Null) return std::optional<std::int64_t>();
  auto end = statement->int64(0);
  if (!end) return std::unexpected(end.error());
  return std::optional<std::int64_t>(*end);
}

// The rows after the mark up to `end` added to the totals, and the mark moved to it; to the end of
// the table when no row is left after it.
Status count_slice(Database& db, std::int64_t mark, std::int64_t end) {
  return in_transaction(db, [&]() -> Status {
    auto added = db.execute(fmt::format(
        "INSERT INTO transcription_days (day, sessions, words, duration_ms, audio_us) "
        "SELECT {0}, COUNT(*), SUM({1}), SUM({2}), SUM({3}) FROM transcriptions t WHERE t.rowid > {5} AND "
        "t.rowid <= {6} GROUP BY 1 ON CONFLICT (day) DO UPDATE SET sessions = sessions + excluded.sessions, "
        "words = words + excluded.words, duration_ms = duration_ms + excluded.duration_ms, "
        "audio_us = audio_us + excluded.audio_us;"
        "INSERT INTO transcription_apps (app, sessions, words) "
        "SELECT {4}, COUNT(*), SUM({1}) FROM transcriptions t WHERE t.rowid > {5} AND t.rowid <= {6} GROUP BY 1 "
        "ON CONFLICT (app) DO UPDATE SET sessions = sessions + excluded.sessions, words = words + excluded.words;"
        "UPDATE {7} SET upto = CASE WHEN EXISTS (SELECT 1 FROM transcriptions WHERE rowid > {6}) THEN {6} ELSE {8} "
        "END;",
        day_of("t"), words_of("t.word_count"), duration_of("t"), audio_us_of("t"), app_of("t"), mark, end, kCountedUpTo,
        kAllCounted));
    return added;
  });
}

}  // namespace

std::string local_days_schema() {
  return fmt::format(
             "CREATE TABLE IF NOT EXISTS transcription_days (day TEXT PRIMARY KEY, sessions INTEGER NOT NULL, "
             "words INTEGER NOT NULL, duration_ms INTEGER NOT NULL, audio_us INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS transcription_apps (app TEXT PRIMARY KEY, sessions INTEGER NOT NULL, "
             "words INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS {0} (upto INTEGER NOT NULL);"
             "INSERT INTO {0} (upto) SELECT {1} WHERE NOT EXISTS (SELECT 1 FROM {0});",
             kCountedUpTo, kAllCounted) +
         // The new row's words are counted here rather than read after the word-count triggers'
         // own UPDATE, which would run these triggers a second time for every insert.
         "CREATE TRIGGER IF NOT EXISTS transcription_days_ai AFTER INSERT ON transcriptions WHEN " + counted("new") +
         " BEGIN " + add_row("new", "", "fw_word_count(new.text)") +
         " END;"
         "CREATE TRIGGER IF NOT EXISTS transcription_days_ad AFTER DELETE ON transcriptions WHEN " +
         counted("old") + " BEGIN " + remove_row("old") +
         " END;"
         "CREATE TRIGGER IF NOT EXISTS transcription_days_au AFTER UPDATE OF created_at, target_app, text, "
         "duration_ms, audio_length_secs ON transcriptions WHEN " +
         counted("old") + " BEGIN " + remove_row("old") +
         add_row("new", "", "CASE WHEN new.text IS old.text THEN new.word_count ELSE fw_word_count(new.text) END") +
         " END;";
}

Status apply_local_days_schema(Database& db) {
  auto counting = get_meta_value(db, kCountingKey);
  if (!counting) return std::unexpected(counting.error());
  if (*counting == kCounting) return db.execute(local_days_schema());
  return in_transaction(db, [&]() -> Status {
    if (auto dropped = db.execute("DROP TRIGGER IF EXISTS transcription_days_ai; "
                                  "DROP TRIGGER IF EXISTS transcription_days_ad; "
                                  "DROP TRIGGER IF EXISTS transcription_days_au;");
        !dropped) {
      return dropped;
    }
    if (auto made = db.execute(local_days_schema()); !made) return made;
    if (*counting == kUnmarkedCounting) {
      // Their totals hold every row, whatever a count of this release left of its mark before an
      // older release opened the file: counting on from that mark would count those rows twice.
      if (auto all = db.execute(fmt::format("UPDATE {} SET upto = {}", kCountedUpTo, kAllCounted)); !all) return all;
    } else if (auto forgotten = db.execute(fmt::format("DELETE FROM fw_meta WHERE key = '{}'", kZoneKey)); !forgotten) {
      return forgotten;
    }
    return set_meta_value(db, kCountingKey, kCounting);
  });
}

std::string local_zone_fingerprint() {
  // Every fifteen days from 1990 to 2060, which catches every change of offset a zone has made
  // in that time to within a few days. SQLite's 'localtime' asks the same C library function.
  constexpr std::time_t kFirst = 631152000;
  constexpr std::time_t kLast = 2840140800;
  constexpr std::time_t kStep = 15 * 86400;
  std::string fingerprint;
  std::optional<long> previous;
  for (std::time_t at = kFirst; at <= kLast; at += kStep) {
    std::tm local{};
    const long offset = ::localtime_r(&at, &local) != nullptr ? local.tm_gmtoff : 0;
    if (previous == offset) continue;
    fingerprint += fmt::format("{}{}@{}", fingerprint.empty() ? "" : " ", offset, at);
    previous = offset;
  }
  return fingerprint;
}

Result<bool> count_local_days_slice(Database& db, std::int64_t rows, const std::string& zone) {
  auto stored = get_meta_value(db, kZoneKey);
  if (!stored) return std::unexpected(stored.error());
  auto mark = counted_up_to(db);
  if (!mark) return std::unexpected(mark.error());
  if (*stored == zone && *mark == kAllCounted) return true;
  if (*stored != zone) {
    if (auto begun = begin_count(db, zone, !stored->has_value()); !begun) return std::unexpected(begun.error());
    mark = std::numeric_limits<std::int64_t>::min();
  }
  auto end = slice_end(db, *mark, rows);
  if (!end) return std::unexpected(end.error());
  if (auto sliced = count_slice(db, *mark, end->value_or(kAllCounted)); !sliced) return std::unexpected(sliced.error());
  auto after = counted_up_to(db);
  if (!after) return std::unexpected(after.error());
  if (*after != kAllCounted) return false;
  kLog.info("Library: the daily totals are counted");
  return true;
}

Result<std::int64_t> count_transcriptions(Database& db) {
  return query_int64(db, fmt::format("SELECT COALESCE((SELECT SUM(sessions) FROM transcription_days), 0) + "
                                     "(SELECT COUNT(*) FROM transcriptions WHERE rowid > COALESCE((SELECT upto FROM "
                                     "{}), {}))",
                                     kCountedUpTo, std::numeric_limits<std::int64_t>::min()));
}

Status refresh_local_days(Database& db) {
  auto complete = count_local_days_slice(db, kAllCounted, local_zone_fingerprint());
  if (!complete) return std::unexpected(complete.error());
  return {};
}

}  // namespace ferrowhistle::database
