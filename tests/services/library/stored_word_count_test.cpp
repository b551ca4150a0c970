// The statistics read the stored word_count, a merged statement and the kept daily totals instead
// of counting every text with fw_word_count in separate statements. Here each figure is compared, as the JSON the
// pages receive, with the statements that counted every text on each call.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <regex>

#include "library_fixture.h"
#include "services/database/local_days.h"
#include "services/library/activity.h"
#include "services/library/library_count.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "support/random_text.h"
#include "util/fair_mutex.h"
#include "util/guarded.h"
#include "util/json_text.h"

namespace ferrowhistle::library {
namespace {

using nlohmann::ordered_json;
using testing::local_time_utc;

// A window ends with today and counts only rows whose date is a time.
constexpr std::string_view kWindow =
    "created_at >= strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', ?1, 'utc') AND "
    "created_at < strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', '+1 day', 'utc') AND "
    "julianday(created_at) IS NOT NULL";

// The JSON of a figure, or its error text.
template <class T>
std::string answer(const Result<T>& result) {
  return result ? json_text::dump(ordered_json(*result)) : "error: " + result.error().display();
}

// Runs a statement counting words with fw_word_count and turns each row into an object with the
// given member names; a column is written as the integer or real SQLite returns.
Result<ordered_json> rows(Database& db, const std::string& sql, const std::vector<std::string>& names,
                          const std::vector<std::string>& texts = {}, std::optional<std::int64_t> last_int = {}) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  int index = 1;
  for (const auto& text : texts) (void)statement->bind_text(index++, text);
  if (last_int) (void)statement->bind_int64(index, *last_int);
  ordered_json list = ordered_json::array();
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    ordered_json object = ordered_json::object();
    for (std::size_t c = 0; c < names.size(); ++c) {
      const int column = static_cast<int>(c);
      switch (statement->column_type(column)) {
        case database::ColumnType::Integer:
          object[names[c]] = *statement->int64(column);
          break;
        case database::ColumnType::Real:
          object[names[c]] = *statement->real(column);
          break;
        case database::ColumnType::Text:
          object[names[c]] = *statement->text(column);
          break;
        case database::ColumnType::Null:
          object[names[c]] = nullptr;
          break;
        default:
          return std::unexpected(database::DatabaseError::query("unexpected value"));
      }
    }
    list.push_back(std::move(object));
  }
  return list;
}

std::string listed(const Result<ordered_json>& list) {
  return list ? json_text::dump(*list) : "error: " + list.error().display();
}

std::int64_t count(Database& db, const std::string& sql, const std::vector<std::string>& texts = {}) {
  auto list = rows(db, sql, {"n"}, texts);
  return list ? (*list)[0]["n"].get<std::int64_t>() : -1;
}

double real_sum(Database& db, const std::string& sql, const std::vector<std::string>& texts = {}) {
  auto statement = db.prepare(sql);
  for (std::size_t i = 0; i < texts.size(); ++i) (void)statement->bind_text(static_cast<int>(i + 1), texts[i]);
  (void)statement->step();
  return *statement->real(0);
}

DashboardStats counted_dashboard(Database& db, std::optional<std::int32_t> days) {
  std::string where;
  std::vector<std::string> offset;
  if (days) {
    where = " WHERE " + std::string(kWindow);
    offset.push_back(days_back_modifier(window_offset_days(*days)));
  }
  DashboardStats stats;
  stats.total_sessions = count(db, "SELECT COUNT(*) FROM transcriptions" + where, offset);
  stats.total_duration_ms = count(db, "SELECT COALESCE(SUM(duration_ms), 0) FROM transcriptions" + where, offset);
  stats.total_recording_secs =
      real_sum(db, "SELECT COALESCE(SUM(audio_length_secs), 0.0) FROM transcriptions" + where, offset);
  stats.total_words = count(db, "SELECT COALESCE(SUM(fw_word_count(text)), 0) FROM transcriptions" + where, offset);
  stats.active_days = count(db,
                            "SELECT COUNT(DISTINCT DATE(created_at, 'localtime')) FROM transcriptions" + where +
                                (days ? " AND" : " WHERE") + " fw_word_count(text) > 0",
                            offset);
  stats.average_wpm = average_wpm(stats.total_words, stats.total_recording_secs);
  stats.time_saved_minutes = time_saved_minutes(stats.total_words, stats.total_recording_secs);
  stats.undated_sessions = count(db,
                                 "SELECT COUNT(*) FROM transcriptions WHERE DATE(created_at, 'localtime') IS NULL OR "
                                 "DATE(created_at, 'localtime') > DATE('now', 'localtime')");
  std::vector<std::chrono::year_month_day> dates;
  auto list = rows(db,
                   "SELECT DISTINCT DATE(created_at, 'localtime') as d FROM transcriptions "
                   "WHERE fw_word_count(text) > 0 ORDER BY d ASC",
                   {"d"});
  for (const auto& row : *list) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (row["d"].is_string() && std::sscanf(row["d"].get<std::string>().c_str(), "%d-%u-%u", &y, &m, &d) == 3) {
      dates.emplace_back(std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d});
    }
  }
  const Streaks streaks = streaks_from_dates(dates, local_today());
  stats.active_days_streak = streaks.current;
  stats.best_streak = streaks.best;
  return stats;
}

std::string counted_activity(Database& db, bool hourly, std::optional<std::int32_t> days) {
  const std::int64_t n = days ? window_offset_days(*days) : (hourly ? 0 : 364);
  if (hourly) {
    return listed(rows(db,
                       "SELECT DATE(created_at, 'localtime') as d, CAST(strftime('%H', created_at, 'localtime') AS "
                       "INTEGER) as h, COALESCE(SUM(fw_word_count(text)), 0) as words, COUNT(*) as sessions, "
                       "COALESCE(SUM(audio_length_secs), 0.0) as secs FROM transcriptions WHERE " +
                           std::string(kWindow) + " GROUP BY d, h ORDER BY d ASC, h ASC",
                       {"date", "hour", "word_count", "session_count", "recording_secs"}, {days_back_modifier(n)}));
  }
  return listed(rows(db,
                     "SELECT DATE(created_at, 'localtime') as d, COALESCE(SUM(fw_word_count(text)), 0) as words, "
                     "COUNT(*) as sessions, COALESCE(SUM(audio_length_secs), 0.0) as secs FROM transcriptions WHERE " +
                         std::string(kWindow) + " GROUP BY d ORDER BY d ASC",
                     {"date", "word_count", "session_count", "recording_secs"}, {days_back_modifier(n)}));
}

// Applications with equal word sums may come in either order; both sides are put in name order.
std::string by_words_then_name(ordered_json list) {
  std::sort(list.begin(), list.end(), [](const ordered_json& a, const ordered_json& b) {
    if (a["word_count"] != b["word_count"]) return a["word_count"] > b["word_count"];
    return a["app_name"] < b["app_name"];
  });
  return json_text::dump(list);
}

std::string counted_top_apps(Database& db, std::optional<std::int32_t> days, std::int32_t limit) {
  const std::string select =
      "SELECT COALESCE(target_app, 'Unknown') as app, COALESCE(SUM(fw_word_count(text)), 0) as words, "
      "COUNT(*) as sessions FROM transcriptions WHERE ";
  const std::vector<std::string> names{"app_name", "word_count", "session_count"};
  // Every group, so that a tie at the limit cannot pick different applications on the two sides.
  auto list =
      days ? rows(db, select + std::string(kWindow) + " AND target_app != '' GROUP BY app ORDER BY words DESC LIMIT ?2",
                  names, {days_back_modifier(window_offset_days(*days))}, limit)
           : rows(db, select + "target_app != '' GROUP BY app ORDER BY words DESC LIMIT ?1", names, {}, limit);
  return list ? by_words_then_name(*list) : "error: " + list.error().display();
}

std::string counted_today(Database& db) {
  auto list = rows(db,
                   "SELECT COUNT(*), COALESCE(SUM(fw_word_count(text)), 0), COALESCE(SUM(audio_length_secs), 0.0) "
                   "FROM transcriptions WHERE created_at >= strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', "
                   "'start of day', 'utc') AND created_at < strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', "
                   "'start of day', '+1 day', 'utc')",
                   {"sessions", "words", "secs"});
  const auto& row = (*list)[0];
  const auto words = row["words"].get<std::int64_t>();
  return json_text::dump(ordered_json(
      TodayStats{words, row["sessions"].get<std::int64_t>(), time_saved_minutes(words, row["secs"].get<double>())}));
}

std::string counted_previous(Database& db, std::int32_t days) {
  const std::int64_t d = window_offset_days(days) + 1;
  const std::string end = days <= 1
                              ? "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', ?2, 'utc')"
                              : "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', ?2, 'utc')";
  auto list =
      rows(db,
           "SELECT COUNT(*), COALESCE(SUM(fw_word_count(text)), 0), COALESCE(SUM(audio_length_secs), 0.0) "
           "FROM transcriptions WHERE " +
               std::string(kWindow) + " AND created_at < " + end,
           {"sessions", "words", "secs"}, {days_back_modifier(2 * d - 1), days_back_modifier(days <= 1 ? 1 : d - 1)});
  const auto& row = (*list)[0];
  const auto words = row["words"].get<std::int64_t>();
  const auto secs = row["secs"].get<double>();
  return json_text::dump(ordered_json(PeriodStats{words, row["sessions"].get<std::int64_t>(), secs,
                                                  average_wpm(words, secs), time_saved_minutes(words, secs)}));
}

std::string counted_history(Database& db) {
  return json_text::dump(
      ordered_json(HistoryStats{count(db, "SELECT COUNT(*) FROM transcriptions"),
                                count(db, "SELECT COALESCE(SUM(fw_word_count(text)), 0) FROM transcriptions"),
                                count(db, "SELECT COALESCE(SUM(duration_ms), 0) FROM transcriptions"),
                                count(db, "SELECT COUNT(*) FROM transcriptions WHERE is_favorite = 1")}));
}

// The kept daily and per-application totals, and the same recounted from the transcriptions.
std::vector<std::string> kept_totals(Database& db) {
  auto days =
      database::testing::texts(db,
                               "SELECT day || ' ' || sessions || ' ' || words || ' ' || duration_ms || ' ' || audio_us "
                               "FROM transcription_days ORDER BY day");
  for (auto& app : database::testing::texts(
           db, "SELECT 'app ' || app || ' ' || sessions || ' ' || words FROM transcription_apps ORDER BY app")) {
    days.push_back(std::move(app));
  }
  return days;
}

std::vector<std::string> recounted_totals(Database& db) {
  auto days = database::testing::texts(
      db,
      "SELECT d || ' ' || COUNT(*) || ' ' || SUM(fw_word_count(text)) || ' ' || "
      "SUM(CAST(MIN(MAX(COALESCE(duration_ms, 0), 0), 2592000000) AS INTEGER)) || ' ' || "
      "SUM(CAST(ROUND(MIN(MAX(COALESCE(audio_length_secs, 0.0), 0.0), 2592000.0) * 1000000) AS INTEGER)) "
      "FROM (SELECT COALESCE(DATE(created_at, 'localtime'), '') AS d, * FROM transcriptions) GROUP BY d ORDER BY d");
  for (auto& app : database::testing::texts(
           db,
           "SELECT 'app ' || a || ' ' || COUNT(*) || ' ' || SUM(fw_word_count(text)) "
           "FROM (SELECT COALESCE(target_app, '') AS a, * FROM transcriptions) GROUP BY a ORDER BY a")) {
    days.push_back(std::move(app));
  }
  return days;
}

class StoredWordCountTest : public testing::LibraryTest {
 protected:
  // Rows on about half of the last 70 local days, today and yesterday always, two in the future.
  // Texts with and without words: blanks only, no-break and ideographic spaces, invalid UTF-8.
  // Recording lengths are quarters of a second, so their sums are exact in any order.
  void add_generated_rows(unsigned seed) {
    test::RandomText texts(seed, {.pieces = {"claim", "water", "don't", "ünïcödé", "\u00a0", "\u3000", " "},
                                  .gaps = {"", " ", "\n", "\u00a0"},
                                  .max_parts = 12,
                                  .raw_bytes_percent = 5});
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* apps[] = {"", "", "Mail", "Docs", "Chat"};
    int id = 0;
    for (int days_ago = -2; days_ago <= 70; ++days_ago) {
      if (days_ago > 1 && pick(0, 1) == 0) continue;
      for (int n = pick(1, 6); n > 0; --n) {
        auto r = record("g" + std::to_string(id++), texts.next(), local_time_utc(days_ago, pick(0, 23), pick(0, 59)),
                        apps[pick(0, 4)], pick(0, 90'000), pick(0, 480) * 0.25);
        r.is_favorite = pick(0, 3) == 0;
        save(r);
      }
    }
  }

  void expect_same_answers(const std::string& zone) {
    Database& db = *db_;
    for (std::optional<std::int32_t> days :
         {std::optional<std::int32_t>{}, std::optional<std::int32_t>{1}, std::optional<std::int32_t>{7},
          std::optional<std::int32_t>{30}, std::optional<std::int32_t>{0}, std::optional<std::int32_t>{-4}}) {
      const std::string label = zone + " days " + (days ? std::to_string(*days) : "all");
      EXPECT_EQ(answer(compute_dashboard_stats(db, days)), json_text::dump(ordered_json(counted_dashboard(db, days))))
          << label;
      EXPECT_EQ(answer(get_daily_activity(db, days)), counted_activity(db, false, days)) << label;
      EXPECT_EQ(answer(get_hourly_activity(db, days)), counted_activity(db, true, days)) << label;
      auto apps = get_top_apps(db, days, -1);
      ASSERT_TRUE(apps.has_value()) << label;
      EXPECT_EQ(by_words_then_name(ordered_json(*apps)), counted_top_apps(db, days, -1)) << label;
    }
    for (std::int32_t days : {1, 7, 30}) {
      EXPECT_EQ(answer(compute_previous_period_stats(db, days)), counted_previous(db, days)) << zone << days;
    }
    EXPECT_EQ(answer(compute_today_stats(db)), counted_today(db)) << zone;
    EXPECT_EQ(answer(get_history_stats(db)), counted_history(db)) << zone;
  }
};

TEST_F(StoredWordCountTest, EveryFigureMatchesCountingTheTexts) {
  // UTC, a half-hour offset, and two zones with daylight saving (one of them by half an hour).
  for (const char* zone : {"UTC0", "FWT-5:30", "EST5EDT,M3.2.0,M11.1.0", "LHST-10:30LHDT-11,M10.1.0,M4.1.0"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    db_ = database::testing::open_fresh(temp_.path() / (std::string("zone-") + std::to_string(zone[0]) + ".db"));
    add_generated_rows(static_cast<unsigned>(zone[0]));
    ASSERT_GT(database::testing::scalar(*db_, "SELECT COUNT(*) FROM transcriptions WHERE word_count = 0"), 0) << zone;
    expect_same_answers(zone);
  }
  testing::use_fixed_zone();
}

TEST_F(StoredWordCountTest, TheDailyTotalsFollowEveryWriter) {
  add_generated_rows(5);
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
  // Upserts that move a row to another day and application and change its words and lengths.
  for (int id = 0; id < 40; id += 3) {
    save(record("g" + std::to_string(id), "moved and rewritten", local_time_utc(id % 9, 23, 50),
                id % 2 == 0 ? "Mail" : "", 1234, 2.25));
  }
  database::testing::exec(*db_, "UPDATE transcriptions SET duration_ms = duration_ms + 7 WHERE id LIKE 'g1%'");
  database::testing::exec(*db_, "UPDATE transcriptions SET text = text || ' more words' WHERE id LIKE 'g2%'");
  database::testing::exec(*db_, "UPDATE transcriptions SET is_favorite = 1 - is_favorite");
  ASSERT_TRUE(delete_transcription(*db_, "g4").has_value());
  const std::vector<std::string> several{"g5", "g6", "g7", "no such id"};
  ASSERT_TRUE(delete_transcriptions(*db_, several).has_value());
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
  expect_same_answers("after writes");

  // Rows stored before the stored check, with values no save takes today.
  database::testing::exec(
      *db_,
      "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at) VALUES "
      "('old1', 'a b', 'microphone', -5, -1.5, 'not a time', 'x'), "
      "('old2', 'c', 'microphone', 9223372036854775807, 1e308, '2024-02-29T23:59:59+00:00', 'x'), "
      "('old3', 'd e f', 'microphone', 'text', 'text', '2024-03-01T00:00:00Z', 'x')");
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));

  // Nothing is left of a day or application once its last row is gone.
  database::testing::exec(*db_, "DELETE FROM transcriptions");
  EXPECT_EQ(kept_totals(*db_), std::vector<std::string>{});
}

TEST_F(StoredWordCountTest, AnOlderLibraryGainsTheDailyTotals) {
  add_generated_rows(9);
  // What a file from before the totals holds: neither the tables nor their triggers.
  database::testing::exec(*db_,
                          "DROP TRIGGER transcription_days_ai; DROP TRIGGER transcription_days_ad; "
                          "DROP TRIGGER transcription_days_au; DROP TABLE transcription_days; "
                          "DROP TABLE transcription_apps; DELETE FROM fw_meta WHERE key = 'transcription_days_zone';");
  db_.reset();
  db_ = database::testing::open_fresh(temp_.path() / "ferrowhistle.db");
  EXPECT_EQ(database::testing::scalar(*db_,
                                      "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('transcription_days', "
                                      "'transcription_apps', 'transcription_days_ai', 'transcription_days_ad', "
                                      "'transcription_days_au')"),
            5);
  EXPECT_GT(database::testing::scalar(*db_, "SELECT COUNT(*) FROM transcription_days"), 30);
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
  expect_same_answers("opened again");
  save(record("after", "said after the upgrade", local_time_utc(0, 0, 1), "Chat"));
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
}

// The database slot as the program holds it; each time the count takes it again, the writes a
// page could make while the lock was free: saves, edits and deletions of rows on both sides of the
// count's mark.
class WritingBetweenSlices {
 public:
  WritingBetweenSlices(Database& db, std::function<void()> writes) : slot_(&db), writes_(std::move(writes)) {}
  auto lock() {
    if (taken_++ == 1) writes_();
    return slot_.lock();
  }
  int taken() const { return taken_; }

 private:
  Guarded<Database*, FairMutex> slot_;
  std::function<void()> writes_;
  int taken_ = 0;
};

TEST_F(StoredWordCountTest, ACountInSlicesKeepsEveryWriteMadeBetweenThem) {
  add_generated_rows(17);
  // Enough rows for more than the opening's slice, over the last sixty days.
  database::testing::exec(
      *db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
      "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
      "target_app) SELECT 'bulk' || i, 'bulk words ' || i, 'microphone', i, 0.25 * (i % 40), "
      "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i % 60) || ' days', '-' || (i % 1440) || ' minutes'), "
      "'x', CASE i % 3 WHEN 0 THEN 'Mail' ELSE '' END FROM n");
  // Opened again as a library of a release before the totals: they are not counted whole at opening.
  database::testing::exec(*db_, "DELETE FROM fw_meta WHERE key = 'transcription_days_zone'");
  db_.reset();
  db_ = database::testing::open_fresh(temp_.path() / "ferrowhistle.db");
  const auto mark = [&] { return database::testing::scalar(*db_, "SELECT upto FROM transcription_days_filled"); };
  ASSERT_NE(mark(), std::numeric_limits<std::int64_t>::max()) << "the opening counted every row";
  const auto every_row = [&] { return database::testing::scalar(*db_, "SELECT COUNT(*) FROM transcriptions"); };

  WritingBetweenSlices slot(*db_, [&] {
    const std::int64_t at = mark();
    ASSERT_GT(at, std::numeric_limits<std::int64_t>::min());
    ASSERT_LT(at, database::testing::scalar(*db_, "SELECT MAX(rowid) FROM transcriptions"));
    // A row not yet counted deleted, and its rowid taken again by a save.
    database::testing::exec(*db_, "DELETE FROM transcriptions WHERE rowid = (SELECT MAX(rowid) FROM transcriptions)");
    save(record("saved between", "said while the totals were counted", local_time_utc(0, 9, 0), "Chat"));
    // Counted and uncounted rows moved to another day and application, with other words.
    database::testing::exec(*db_,
                            "UPDATE transcriptions SET text = text || ' and more', target_app = 'Docs', "
                            "created_at = '2025-01-02T03:04:05+00:00' WHERE rowid IN (SELECT rowid FROM "
                            "transcriptions ORDER BY rowid LIMIT 5) OR rowid IN (SELECT rowid FROM transcriptions "
                            "ORDER BY rowid DESC LIMIT 5 OFFSET 1)");
    database::testing::exec(*db_, "UPDATE transcriptions SET is_favorite = 1 WHERE rowid % 7 = 0");
    // Counted and uncounted rows deleted.
    database::testing::exec(*db_,
                            "DELETE FROM transcriptions WHERE rowid IN (SELECT rowid FROM transcriptions ORDER BY "
                            "rowid LIMIT 3 OFFSET 10) OR rowid IN (SELECT rowid FROM transcriptions ORDER BY rowid "
                            "DESC LIMIT 3 OFFSET 20)");
    // The Library's count reads the totals and the rows past the mark.
    EXPECT_EQ(library_count(*db_, {"", false}), (ViewCount{every_row(), true}));
  });
  ASSERT_TRUE(database::count_local_days_in_slices(slot).has_value());
  EXPECT_GE(slot.taken(), 2) << "the writes came between two slices";
  EXPECT_EQ(library_count(*db_, {"", false}), (ViewCount{every_row(), true}));
  EXPECT_EQ(mark(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
  expect_same_answers("counted in slices");
  // The triggers count every row again once the count is complete.
  save(record("after", "said after the count", local_time_utc(0, 10, 0), "Chat"));
  database::testing::exec(*db_, "DELETE FROM transcriptions WHERE rowid % 11 = 0");
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
}

// A count cut short, the release before the counts in slices opening the file, then this release
// again: each row is counted once. That release knows neither the count's mark nor its meaning;
// its triggers count every row, and it counts the totals whole when it finds them made otherwise.
TEST_F(StoredWordCountTest, ACountCutShortThenAnOlderReleaseCountsEachRowOnce) {
  add_generated_rows(23);
  database::testing::exec(
      *db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
      "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
      "target_app) SELECT 'bulk' || i, 'bulk words ' || i, 'microphone', i, 0.25 * (i % 40), "
      "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i % 60) || ' days', '-' || (i % 1440) || ' minutes'), "
      "'x', CASE i % 3 WHEN 0 THEN 'Mail' ELSE '' END FROM n");
  const auto mark = [&] { return database::testing::scalar(*db_, "SELECT upto FROM transcription_days_filled"); };
  const auto reopen = [&] {
    db_.reset();
    db_ = database::testing::open_fresh(temp_.path() / "ferrowhistle.db");
  };

  // This release's first count, ended with the program after the opening's slice.
  database::testing::exec(*db_, "DELETE FROM fw_meta WHERE key = 'transcription_days_zone'");
  reopen();
  const std::int64_t left_at = mark();
  ASSERT_GT(left_at, std::numeric_limits<std::int64_t>::min());
  ASSERT_LT(left_at, database::testing::scalar(*db_, "SELECT MAX(rowid) FROM transcriptions"));

  // The older release: its triggers without the mark's condition, the totals counted whole, its
  // counting key; the mark, a table it does not know, left as it was. Saves and a deletion follow.
  database::testing::exec(*db_, "DELETE FROM fw_meta WHERE key = 'transcription_days_zone'");
  ASSERT_TRUE(database::refresh_local_days(*db_).has_value());
  const std::string older_triggers = std::regex_replace(
      database::local_days_schema(), std::regex(R"( WHEN (new|old)\.rowid <= \(SELECT upto FROM \w+\))"), "");
  ASSERT_NE(older_triggers, database::local_days_schema());
  database::testing::exec(*db_,
                          "DROP TRIGGER transcription_days_ai; DROP TRIGGER transcription_days_ad; "
                          "DROP TRIGGER transcription_days_au; " +
                              older_triggers +
                              fmt::format("UPDATE transcription_days_filled SET upto = {};"
                                          "UPDATE fw_meta SET value = '2' WHERE key = 'transcription_days_counting'",
                                          left_at));
  save(record("older one", "said in the older release", local_time_utc(0, 8, 0), "Chat"));
  save(record("older two", "said there as well", local_time_utc(1, 8, 0), "Mail"));
  database::testing::exec(*db_, "DELETE FROM transcriptions WHERE id = 'bulk5999'");
  ASSERT_EQ(kept_totals(*db_), recounted_totals(*db_)) << "the older release's totals";

  // This release again, its first figures asked.
  reopen();
  Guarded<Database*, FairMutex> slot(db_.get());
  ASSERT_TRUE(database::count_local_days_in_slices(slot).has_value());
  EXPECT_EQ(mark(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
  expect_same_answers("opened again by this release");
  // Rows on both sides of the old mark change and go; the triggers count them.
  save(record("after", "said after", local_time_utc(0, 11, 0), "Chat"));
  database::testing::exec(*db_, "DELETE FROM transcriptions WHERE rowid % 13 = 0");
  EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_));
}

TEST_F(StoredWordCountTest, AnotherTimeZoneCountsTheDaysAgain) {
  // Counted in a zone half an hour off the hour, read in one with daylight saving, and back.
  add_generated_rows(13);
  expect_same_answers(testing::kFixedZone);
  for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "UTC0", testing::kFixedZone}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    expect_same_answers(zone);
    EXPECT_EQ(kept_totals(*db_), recounted_totals(*db_)) << zone;
  }
  testing::use_fixed_zone();
}

TEST_F(StoredWordCountTest, TheStoredCountFollowsEveryWriter) {
  save(record("a", "one two three"));
  save(record("b", "\u00a0\u3000 "));
  save(record("a", "now just\tfour words here"));  // the upsert of an existing id rewrites the text
  database::testing::exec(*db_, "UPDATE transcriptions SET text = text || ' more' WHERE id = 'b'");
  database::testing::exec(*db_, "UPDATE transcriptions SET is_favorite = 1");
  EXPECT_EQ(database::testing::texts(
                *db_, "SELECT id || '=' || word_count || '/' || fw_word_count(text) FROM transcriptions ORDER BY id"),
            (std::vector<std::string>{"a=5/5", "b=1/1"}));
}

TEST_F(StoredWordCountTest, ARowWithoutALocalDateIsNoActiveDay) {
  save(record("bad", "some words", "not a time"));
  save(record("good", "more words"));
  // The NULL date is no day; the rest still count, as COUNT(DISTINCT ...) counted them.
  EXPECT_EQ(answer(compute_dashboard_stats(*db_, std::nullopt)),
            json_text::dump(ordered_json(counted_dashboard(*db_, std::nullopt))));
  auto stats = compute_dashboard_stats(*db_, std::nullopt);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->active_days, 1);
}

}  // namespace
}  // namespace ferrowhistle::library
