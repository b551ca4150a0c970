/*
 * Works out the usage figures of the library: totals, words a minute, time saved and streaks of
 * active days, for all time, a window of days, today, or the period before a window. All-time sums
 * and active dates come from transcription_days, one row per local day, which refresh_local_days
 * must bring up to date first; windows, today and the previous period sum the transcriptions
 * themselves. The SQL finds day boundaries in local time and turns them into UTC text to compare
 * with created_at. The to_json functions give the results their JSON keys.
 */
#include "services/library/statistics.h"

#include "services/database/local_days.h"
#include "services/library/transcription_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>

namespace ferrowhistle::library {
namespace {

using database::Statement;

// Call refresh_local_days before reading these.
constexpr std::string_view kAllTimeSums =
    "SELECT COALESCE(SUM(sessions), 0), COALESCE(SUM(duration_ms), 0), COALESCE(SUM(audio_us), 0) / 1e6, "
    "COALESCE(SUM(words), 0) FROM transcription_days";
// The rows no window counts, by their local date: none, or one after today.
constexpr std::string_view kUndatedSessions =
    "SELECT COALESCE(SUM(sessions), 0) FROM transcription_days WHERE day = '' OR day > DATE('now', 'localtime')";

// SQLite applies the modifiers from left to right. The days are taken off local midnight before
// the change to UTC, so the bound stays at a local midnight when the clocks change in between. The
// comparison is one of texts, so it relies on created_at having this same form.
constexpr std::string_view kWindowStart =
    "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', ?1, 'utc')";
// julianday is NULL for a text SQLite cannot read as a time. Such a text could still sort between
// two bounds, so the ranges alone would not keep it out.
constexpr std::string_view kDatedRows = "julianday(created_at) IS NOT NULL";

// Pass an offset exactly when the SQL has a ?1: an unbound parameter counts as NULL and would
// match no rows, and binding one that is not there fails.
Result<Statement> prepare_with_offset(Database& db, const std::string& sql, const std::optional<std::string>& offset) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (offset) {
    if (auto bound = statement->bind_text(1, *offset); !bound) return std::unexpected(bound.error());
  }
  return statement;
}

// Steps to the single row of an aggregate statement.
database::Status first_row(Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(row.error());
  // An aggregate without GROUP BY gives one row even over an empty table, so no row at all is
  // treated as a failure.
  if (!*row) return std::unexpected(database::DatabaseError::query("Query returned no rows"));
  return {};
}

Result<std::int64_t> single_int(Database& db, const std::string& sql, const std::optional<std::string>& offset) {
  auto statement = prepare_with_offset(db, sql, offset);
  if (!statement) return std::unexpected(statement.error());
  if (auto row = first_row(*statement); !row) return std::unexpected(row.error());
  return statement->int64(0);
}

struct Totals {
  std::int64_t sessions = 0;
  std::int64_t words = 0;
  double secs = 0.0;
};

// Reads COUNT(*), word sum and seconds sum from one row.
Result<Totals> read_totals(Statement& statement) {
  // Columns are read by position, so the SELECTs for today and the previous period must keep this
  // order. The dashboard's SELECT has another order and is read in its own function.
  if (auto row = first_row(statement); !row) return std::unexpected(row.error());
  auto sessions = statement.int64(0);
  if (!sessions) return std::unexpected(sessions.error());
  auto words = statement.int64(1);
  if (!words) return std::unexpected(words.error());
  auto secs = statement.real(2);
  if (!secs) return std::unexpected(secs.error());
  return Totals{*sessions, *words, *secs};
}

std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
  // "%Y-%m-%d" as SQLite's DATE writes it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The whole part must be digits that fit: for "1x" from_chars stops at the x, the end is not
  // reached and the date is refused.
  const auto number = [&](std::string_view part, auto& value) {
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    return result.ec == std::errc() && result.ptr == part.data() + part.size();
  };
  if (!number(text.substr(0, 4), year) || !number(text.substr(5, 2), month) || !number(text.substr(8, 2), day)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // Catches numbers that parse but name no day, such as 2023-02-30.
  if (!date.ok()) return std::nullopt;
  return date;
}

// The distinct local dates with words over the whole table: how many there are, and those that
// parse, ascending. Read from the daily totals, a row per day rather than per transcription.
struct ActiveDates {
  std::int64_t distinct = 0;
  std::vector<std::chrono::year_month_day> parsed;
  // The streaks use what was read before a stepping error; a count must not.
  std::optional<database::DatabaseError> stepping_error;
};

Result<ActiveDates> read_active_dates(Database& db) {
  // compute_dashboard_stats counts on this refresh for its own reads of transcription_days.
  if (auto counted = database::refresh_local_days(db); !counted) return std::unexpected(counted.error());
  // For dates written as year, month, day with leading zeros, text order is calendar order, which
  // streaks_from_dates needs.
  auto statement = db.prepare("SELECT day FROM transcription_days WHERE day != '' AND words > 0 ORDER BY day");
  if (!statement) return std::unexpected(statement.error());
  ActiveDates dates;
  while (true) {
    auto row = statement->step();
    // The error is kept beside the dates already read, and each caller decides whether a partial
    // list will do.
    if (!row) dates.stepping_error = row.error();
    if (!row || !*row) break;
    if (statement->column_type(0) == database::ColumnType::Null) continue;
    // Counted before parsing, so a day whose text does not parse is still an active day but takes
    // no part in streaks.
    ++dates.distinct;
    auto text = statement->text(0);
    if (!text) continue;
    if (auto date = parse_date(*text)) dates.parsed.push_back(*date);
  }
  return dates;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const DashboardStats& stats) {
  // ordered_json keeps the keys in the order given here.
  json = nlohmann::ordered_json{{"total_words", stats.total_words},
                                {"total_duration_ms", stats.total_duration_ms},
                                {"total_recording_secs", stats.total_recording_secs},
                                {"average_wpm", stats.average_wpm},
                                {"time_saved_minutes", stats.time_saved_minutes},
                                {"active_days_streak", stats.active_days_streak},
                                {"best_streak", stats.best_streak},
                                {"active_days", stats.active_days},
                                {"total_sessions", stats.total_sessions},
                                {"undated_sessions", stats.undated_sessions}};
}

void to_json(nlohmann::ordered_json& json, const TodayStats& stats) {
  json = nlohmann::ordered_json{
      {"words", stats.words}, {"sessions", stats.sessions}, {"time_saved_minutes", stats.time_saved_minutes}};
}

void to_json(nlohmann::ordered_json& json, const PeriodStats& stats) {
  json = nlohmann::ordered_json{{"total_words", stats.total_words},
                                {"total_sessions", stats.total_sessions},
                                {"total_recording_secs", stats.total_recording_secs},
                                {"average_wpm", stats.average_wpm},
                                {"time_saved_minutes", stats.time_saved_minutes}};
}

// Today is the first day of a window, so 7 days reach 6 days back and 1 day reaches 0 back. Zero
// and negative values count as 1, and values above kMaxDays as kMaxDays.
std::int64_t window_offset_days(std::int32_t days) { return std::clamp<std::int64_t>(days, 1, kMaxDays) - 1; }

// n must not be negative: -1 would give "--1 days", which SQLite does not accept as a modifier.
// "-0 days" is valid and shifts nothing.
std::string days_back_modifier(std::int64_t n) { return fmt::format("-{} days", n); }

double average_wpm(std::int64_t words, double recording_secs) {
  // 300 words in 120 seconds give 150. Without recorded time the result is 0, which avoids a
  // division by zero.
  return recording_secs > 0.0 ? static_cast<double>(words) / (recording_secs / 60.0) : 0.0;
}

double time_saved_minutes(std::int64_t words, double recording_secs) {
  if (words < 1) return 0.0;
  // The time to type the words at 40 a minute, less the time spent recording: 400 words in 120
  // seconds save 10 - 2 = 8 minutes. Slow speech would come out negative and is cut to 0.
  return std::max(static_cast<double>(words) / 40.0 - recording_secs / 60.0, 0.0);
}

Result<DashboardStats> compute_dashboard_stats(Database& db, std::optional<std::int32_t> days) {
  // The dates first: they bring the daily totals up to date for the all-time sums.
  auto dates = read_active_dates(db);
  if (!dates) return std::unexpected(dates.error());
  std::string window;
  std::optional<std::string> offset;
  if (days) {
    // The sums and the count of active days share this condition and offset, so both cover the
    // same rows.
    window = fmt::format(" WHERE {}", kWindowRows);
    offset = days_back_modifier(window_offset_days(*days));
  }
  // A window sums its own rows over the statistics index; all time sums a row per day.
  auto sums = prepare_with_offset(db,
                                  days ? fmt::format("SELECT COUNT(*), COALESCE(SUM({}), 0), COALESCE(SUM({}), 0.0), "
                                                     "COALESCE(SUM({}), 0) FROM transcriptions{}",
                                                     kCountedDurationMs, kCountedAudioSecs, kCountedWords, window)
                                       : std::string(kAllTimeSums),
                                  offset);
  if (!sums) return std::unexpected(sums.error());
  if (auto row = first_row(*sums); !row) return std::unexpected(row.error());
  // Both forms of the statement give sessions, duration, seconds and words in this order, so one
  // set of reads serves them; a column changed in one must change in the other.
  auto sessions = sums->int64(0);
  if (!sessions) return std::unexpected(sessions.error());
  auto duration = sums->int64(1);
  if (!duration) return std::unexpected(duration.error());
  auto secs = sums->real(2);
  if (!secs) return std::unexpected(secs.error());
  auto words = sums->int64(3);
  if (!words) return std::unexpected(words.error());

  std::int64_t active = dates->distinct;
  // A partial date list would make the all-time count too low, so the error is returned. A window
  // counts its own days below, and only its streaks use the partial list.
  if (!days && dates->stepping_error) return std::unexpected(*dates->stepping_error);
  if (days) {
    // A window reads its own few rows; all time is the date list the streaks read anyway.
    auto counted =
        single_int(db,
                   fmt::format("SELECT COUNT(DISTINCT DATE(created_at, 'localtime')) FROM transcriptions{} AND {} > 0",
                               window, kCountedWords),
                   offset);
    if (!counted) return std::unexpected(counted.error());
    active = *counted;
  }
  // This covers the whole table even when a window is asked for, and reads the daily totals
  // refreshed at the top.
  auto undated = single_int(db, std::string(kUndatedSessions), std::nullopt);
  if (!undated) return std::unexpected(undated.error());

  DashboardStats stats;
  stats.total_sessions = *sessions;
  stats.total_duration_ms = *duration;
  stats.total_recording_secs = *secs;
  stats.total_words = *words;
  stats.active_days = active;
  stats.undated_sessions = *undated;
  stats.average_wpm = average_wpm(*words, *secs);
  stats.time_saved_minutes = time_saved_minutes(*words, *secs);
  // The date list is not narrowed to the window, so the streaks are those of all time in either
  // case.
  const Streaks streaks = streaks_from_dates(dates->parsed, local_today());
  stats.active_days_streak = streaks.current;
  stats.best_streak = streaks.best;
  return stats;
}

std::chrono::year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

Streaks streaks_from_dates(const std::vector<std::chrono::year_month_day>& dates, std::chrono::year_month_day today) {
  using std::chrono::sys_days;
  // As day counts, the day after 29 February 2024 is 1 March without any special case for month
  // ends.
  const sys_days today_days{today};
  std::optional<sys_days> prev;
  std::int64_t current = 0;
  std::int64_t best = 0;
  // The dates must be ascending. With today the 10th and dates 5, 6, 7 and 9, current goes 1, 2,
  // 3, 1 and best stays 3. A repeated date changes nothing, and dates after today are skipped.
  for (const auto& date : dates) {
    const sys_days day{date};
    if (day > today_days) continue;
    if (!prev) {
      current = 1;
    } else if (day == *prev + std::chrono::days{1}) {
      current += 1;
    } else if (day != *prev) {
      current = 1;
    }
    best = std::max(best, current);
    prev = day;
  }
  // A streak whose last day is yesterday still counts, since today may yet get its words. With the
  // last day two or more days back, current is 0 while best is kept.
  if (!prev || (*prev != today_days && *prev != today_days - std::chrono::days{1})) current = 0;
  return {current, best};
}

Result<Streaks> compute_streaks(Database& db) {
  auto dates = read_active_dates(db);
  if (!dates) return std::unexpected(dates.error());
  return streaks_from_dates(dates->parsed, local_today());
}

Result<TodayStats> compute_today_stats(Database& db) {
  // The range runs from local midnight up to, but not including, the next one. The extra day is
  // added before the change to UTC, so a day of 23 or 25 hours is covered in full. No refresh is
  // needed, because the rows themselves are summed.
  auto statement = db.prepare(
      fmt::format("SELECT COUNT(*), COALESCE(SUM({}), 0), COALESCE(SUM({}), 0.0) "
                  "FROM transcriptions WHERE created_at >= strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', "
                  "'start of day', 'utc') AND created_at < strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', "
                  "'start of day', '+1 day', 'utc') AND {}",
                  kCountedWords, kCountedAudioSecs, kDatedRows));
  if (!statement) return std::unexpected(statement.error());
  auto totals = read_totals(*statement);
  if (!totals) return std::unexpected(totals.error());
  return TodayStats{totals->words, totals->sessions, time_saved_minutes(totals->words, totals->secs)};
}

Result<PeriodStats> compute_previous_period_stats(Database& db, std::int32_t days) {
  // The clamped number of days, so the bounds below stay within range for any input.
  const std::int64_t d = window_offset_days(days) + 1;
  std::string end_bound;
  std::int64_t end_offset = 0;
  if (days <= 1) {
    // With one day, the period is yesterday up to this same time of day, as 'start of day' is left
    // out; it is thus compared with a today that is not over yet.
    end_bound = "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', ?2, 'utc')";
    end_offset = 1;
  } else {
    end_bound = "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', ?2, 'utc')";
    // The end, itself excluded, is the midnight where the current window begins, so the two
    // periods meet without sharing a row.
    end_offset = d - 1;
  }
  auto statement =
      db.prepare(fmt::format("SELECT COUNT(*), COALESCE(SUM({}), 0), COALESCE(SUM({}), 0.0) "
                             "FROM transcriptions WHERE created_at >= {} AND created_at < {} AND {}",
                             kCountedWords, kCountedAudioSecs, kWindowStart, end_bound, kDatedRows));
  if (!statement) return std::unexpected(statement.error());
  // For 7 days the start is 2 * 7 - 1 = 13 days back and the end 6 days back, which makes seven
  // full days. For 1 day the start is yesterday's midnight.
  if (auto bound = statement->bind_text(1, days_back_modifier(2 * d - 1)); !bound)
    return std::unexpected(bound.error());
  if (auto bound = statement->bind_text(2, days_back_modifier(end_offset)); !bound)
    return std::unexpected(bound.error());
  auto totals = read_totals(*statement);
  if (!totals) return std::unexpected(totals.error());
  // The values are placed by position, so their order must follow the fields of PeriodStats.
  return PeriodStats{totals->words, totals->sessions, totals->secs, average_wpm(totals->words, totals->secs),
                     time_saved_minutes(totals->words, totals->secs)};
}

}  // namespace ferrowhistle::library
