/*
 * Computes the activity charts, the app ranking and the history totals with SQL and hands them on
 * as plain structures or JSON. Totals by day and by app come from summary tables, and
 * database::refresh_local_days must succeed before these are read, or the numbers could be stale.
 * Hourly figures, the app ranking within a window and the favorites count are taken from the
 * transcription rows directly. The row readers depend on column positions, so a query and its
 * reader must change together. The first database error ends a call and is returned in place of a
 * partial answer.
 */
#include "services/library/activity.h"

#include <fmt/format.h>

#include <limits>

#include "services/database/local_days.h"
#include "services/library/transcription_check.h"

#include "services/library/rows.h"
#include "services/library/statistics.h"

namespace ferrowhistle::library {
namespace {

using database::Statement;

// A day's or a week's totals: its date, then words, sessions and seconds.
template <class Totals>
Result<Totals> read_period_totals(const Statement& row) {
  // Serves both the daily and the weekly query, so both must select the date, words, sessions and
  // seconds in this order. The two structures are filled by position too: reordering their fields
  // would swap words and sessions without a compile error.
  auto date = row.text(0);
  if (!date) return std::unexpected(date.error());
  auto words = row.int64(1);
  if (!words) return std::unexpected(words.error());
  auto sessions = row.int64(2);
  if (!sessions) return std::unexpected(sessions.error());
  auto secs = row.real(3);
  if (!secs) return std::unexpected(secs.error());
  return Totals{std::move(*date), *words, *sessions, *secs};
}

// Differs from the period reader by the hour in column 1, which shifts the later columns by one.
Result<HourlyActivity> read_hourly(const Statement& row) {
  auto date = row.text(0);
  if (!date) return std::unexpected(date.error());
  auto hour = row.int64(1);
  if (!hour) return std::unexpected(hour.error());
  auto words = row.int64(2);
  if (!words) return std::unexpected(words.error());
  auto sessions = row.int64(3);
  if (!sessions) return std::unexpected(sessions.error());
  auto secs = row.real(4);
  if (!secs) return std::unexpected(secs.error());
  return HourlyActivity{std::move(*date), *hour, *words, *sessions, *secs};
}

Result<AppUsage> read_app(const Statement& row) {
  auto app = row.text(0);
  if (!app) return std::unexpected(app.error());
  auto words = row.int64(1);
  if (!words) return std::unexpected(words.error());
  auto sessions = row.int64(2);
  if (!sessions) return std::unexpected(sessions.error());
  return AppUsage{std::move(*app), *words, *sessions};
}

// Runs a query whose only parameter, ?1, is the start of the window as a date modifier. The rows
// are collected before returning because the statement is local and ends with this call.
template <class Reader>
auto query_window(Database& db, const std::string& sql, std::int64_t days_back, Reader reader)
    -> decltype(collect_rows(std::declval<Statement&>(), reader)) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, days_back_modifier(days_back)); !bound)
    return std::unexpected(bound.error());
  return collect_rows(*statement, reader);
}

}  // namespace

// The JSON library finds these overloads through the argument's namespace, so they must stay in
// the same one as their types. The ordered variant writes the keys in the order listed.
void to_json(nlohmann::ordered_json& json, const DailyActivity& day) {
  json = nlohmann::ordered_json{{"date", day.date},
                                {"word_count", day.word_count},
                                {"session_count", day.session_count},
                                {"recording_secs", day.recording_secs}};
}

void to_json(nlohmann::ordered_json& json, const WeeklyActivity& week) {
  json = nlohmann::ordered_json{{"week_start", week.week_start},
                                {"word_count", week.word_count},
                                {"session_count", week.session_count},
                                {"recording_secs", week.recording_secs}};
}

void to_json(nlohmann::ordered_json& json, const HourlyActivity& hour) {
  json = nlohmann::ordered_json{{"date", hour.date},
                                {"hour", hour.hour},
                                {"word_count", hour.word_count},
                                {"session_count", hour.session_count},
                                {"recording_secs", hour.recording_secs}};
}

void to_json(nlohmann::ordered_json& json, const AppUsage& app) {
  json = nlohmann::ordered_json{
      {"app_name", app.app_name}, {"word_count", app.word_count}, {"session_count", app.session_count}};
}

void to_json(nlohmann::ordered_json& json, const HistoryStats& stats) {
  json = nlohmann::ordered_json{{"total_count", stats.total_count},
                                {"total_words", stats.total_words},
                                {"total_duration_ms", stats.total_duration_ms},
                                {"favorites_count", stats.favorites_count}};
}

Result<std::vector<DailyActivity>> get_daily_activity(Database& db, std::optional<std::int32_t> days) {
  // From the daily totals: the all-time chart would otherwise convert every row's time.
  if (auto counted = database::refresh_local_days(db); !counted) return std::unexpected(counted.error());
  // Both ends of the range are included, so the default of 364 days back covers 365 dates. A date
  // without a row in the table is absent from the answer, not reported as zero. Dividing the
  // microseconds by 1e6, a real number, keeps the fraction: 1500000 gives 1.5 seconds.
  const std::int64_t n = days ? window_offset_days(*days) : 364;
  return query_window(db,
                      "SELECT day, words, sessions, audio_us / 1e6 FROM transcription_days "
                      "WHERE day >= DATE('now', 'localtime', 'start of day', ?1) AND day <= DATE('now', 'localtime') "
                      "ORDER BY day ASC",
                      n, read_period_totals<DailyActivity>);
}

Result<std::vector<WeeklyActivity>> get_weekly_activity(Database& db, std::optional<std::int32_t> days) {
  if (auto counted = database::refresh_local_days(db); !counted) return std::unexpected(counted.error());
  // Without a number of days the largest 32-bit count is used, so that the window reaches back as
  // far as window_offset_days allows.
  const std::int64_t n = window_offset_days(days.value_or(std::numeric_limits<std::int32_t>::max()));
  // Week 0 ends today; every week from the oldest with rows to it, the oldest starting on its
  // first day, the others seven days before their end.
  return query_window(
      db,
      "WITH RECURSIVE today(d) AS (SELECT DATE('now', 'localtime')), "
      "sums(back, first, words, sessions, secs) AS ("
      "SELECT CAST((julianday(today.d) - julianday(day)) / 7 AS INTEGER), MIN(day), SUM(words), SUM(sessions), "
      "SUM(audio_us) / 1e6 FROM transcription_days, today "
      "WHERE day >= DATE(today.d, ?1) AND day <= today.d AND (sessions > 0 OR words > 0) GROUP BY 1), "
      "weeks(back) AS (SELECT MAX(back) FROM sums UNION ALL SELECT back - 1 FROM weeks WHERE back > 0) "
      "SELECT CASE WHEN weeks.back = (SELECT MAX(back) FROM sums) THEN (SELECT MIN(first) FROM sums) "
      "ELSE DATE(today.d, printf('-%d days', weeks.back * 7 + 6)) END, "
      "COALESCE(sums.words, 0), COALESCE(sums.sessions, 0), COALESCE(sums.secs, 0.0) "
      "FROM weeks CROSS JOIN today LEFT JOIN sums ON sums.back = weeks.back "
      "WHERE weeks.back IS NOT NULL ORDER BY weeks.back DESC",
      n, read_period_totals<WeeklyActivity>);
}

Result<std::vector<HourlyActivity>> get_hourly_activity(Database& db, std::optional<std::int32_t> days) {
  const std::int64_t n = days ? window_offset_days(*days) : 0;
  // Date and hour are both converted to local time, so they agree: 23:30 UTC in a zone two hours
  // ahead counts as hour 1 of the next day. The cast turns text such as "07" into 7. Only the
  // fixed SQL fragments are formatted into the text; the window is bound. HAVING drops rows whose
  // time can't be converted, since read_hourly needs a date.
  return query_window(db,
                      fmt::format("SELECT DATE(created_at, 'localtime') as d, CAST(strftime('%H', created_at, "
                                  "'localtime') AS INTEGER) as h, COALESCE(SUM({}), 0) as words, "
                                  "COUNT(*) as sessions, COALESCE(SUM({}), 0.0) as secs FROM transcriptions "
                                  "WHERE {} GROUP BY d, h HAVING d IS NOT NULL ORDER BY d ASC, h ASC",
                                  kCountedWords, kCountedAudioSecs, kWindowRows),
                      n, read_hourly);
}

Result<std::vector<AppUsage>> get_top_apps(Database& db, std::optional<std::int32_t> days,
                                           std::optional<std::int32_t> limit) {
  // SQLite reads a limit of 0 as no rows and a negative one as no limit; the caller's number is
  // passed on unchanged.
  const std::int64_t max_groups = limit.value_or(5);
  std::string sql;
  // A window needs the single transcriptions, because transcription_apps holds one total per app
  // without dates. Without a window that table answers directly, and equal word counts are ordered
  // by app name.
  if (days) {
    sql = fmt::format(
        "SELECT COALESCE(target_app, 'Unknown') as app, COALESCE(SUM({}), 0) as words, COUNT(*) as sessions "
        "FROM transcriptions WHERE {} AND target_app != '' GROUP BY app ORDER BY words DESC LIMIT ?2",
        kCountedWords, kWindowRows);
  } else {
    if (auto counted = database::refresh_local_days(db); !counted) return std::unexpected(counted.error());
    sql = "SELECT app, words, sessions FROM transcription_apps WHERE app != '' ORDER BY words DESC, app LIMIT ?1";
  }
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (days) {
    if (auto bound = statement->bind_text(1, days_back_modifier(window_offset_days(*days))); !bound) {
      return std::unexpected(bound.error());
    }
  }
  // The limit is ?2 when the window occupies ?1, and ?1 in the query over the totals. The index
  // must follow the same condition as the choice of SQL above.
  if (auto bound = statement->bind_int64(days ? 2 : 1, max_groups); !bound) return std::unexpected(bound.error());
  return collect_rows(*statement, read_app);
}

Result<HistoryStats> get_history_stats(Database& db) {
  HistoryStats stats;
  // The refresh comes before the sums because three of the four figures are read from the summary
  // tables.
  if (auto counted = database::refresh_local_days(db); !counted) return std::unexpected(counted.error());
  // SUM over an empty table is null, so COALESCE makes it 0 for a new database. There is no filter
  // on the app here: sessions under an empty app name count, though get_top_apps leaves them out,
  // so its figures can add up to less than this total.
  auto count = database::query_int64(db, "SELECT COALESCE(SUM(sessions), 0) FROM transcription_apps");
  if (!count) return std::unexpected(count.error());
  auto duration = database::query_int64(db, "SELECT COALESCE(SUM(duration_ms), 0) FROM transcription_days");
  if (!duration) return std::unexpected(duration.error());
  auto favorites = database::query_int64(db, "SELECT COUNT(*) FROM transcriptions WHERE is_favorite = 1");
  if (!favorites) return std::unexpected(favorites.error());
  auto words = database::query_int64(db, "SELECT COALESCE(SUM(words), 0) FROM transcription_apps");
  if (!words) return std::unexpected(words.error());
  stats.total_count = *count;
  stats.total_duration_ms = *duration;
  stats.favorites_count = *favorites;
  stats.total_words = *words;
  return stats;
}

}  // namespace ferrowhistle::library
