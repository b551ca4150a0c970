#pragma once
// Dashboard, today and previous-period figures, computed on demand by SQL in the system's local time
// (SQLite's 'localtime' conversion). Windows sum their own transcriptions; all-time figures and
// streaks read the daily totals the database keeps beside them (services/database/local_days.h).
// Words are read from transcriptions.word_count, which the database keeps equal to
// fw_word_count(text).
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;

struct DashboardStats {
  std::int64_t total_words = 0;
  std::int64_t total_duration_ms = 0;
  double total_recording_secs = 0.0;
  double average_wpm = 0.0;
  double time_saved_minutes = 0.0;
  std::int64_t active_days_streak = 0;
  std::int64_t best_streak = 0;
  std::int64_t active_days = 0;
  std::int64_t total_sessions = 0;
  // Rows that only the all-time figures count: dated after today, or whose date is not a time.
  std::int64_t undated_sessions = 0;

  friend bool operator==(const DashboardStats&, const DashboardStats&) = default;
};

struct TodayStats {
  std::int64_t words = 0;
  std::int64_t sessions = 0;
  double time_saved_minutes = 0.0;

  friend bool operator==(const TodayStats&, const TodayStats&) = default;
};

struct PeriodStats {
  std::int64_t total_words = 0;
  std::int64_t total_sessions = 0;
  double total_recording_secs = 0.0;
  double average_wpm = 0.0;
  double time_saved_minutes = 0.0;

  friend bool operator==(const PeriodStats&, const PeriodStats&) = default;
};

struct Streaks {
  std::int64_t current = 0;
  std::int64_t best = 0;

  friend bool operator==(const Streaks&, const Streaks&) = default;
};

void to_json(nlohmann::ordered_json& json, const DashboardStats& stats);
void to_json(nlohmann::ordered_json& json, const TodayStats& stats);
void to_json(nlohmann::ordered_json& json, const PeriodStats& stats);

// The rows of a window that begins at local midnight ?1 days back: up to the end of today, and
// only those whose created_at is a time. A row dated later, or whose date cannot be read, counts
// in the all-time figures alone, so that every window agrees with today's figures.
inline constexpr std::string_view kWindowRows =
    "created_at >= strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', ?1, 'utc') AND "
    "created_at < strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'localtime', 'start of day', '+1 day', 'utc') AND "
    "julianday(created_at) IS NOT NULL";

// Day counts from the page are clamped to this many days (about a thousand years) so that the
// window arithmetic cannot overflow and SQLite's date range is never left.
inline constexpr std::int64_t kMaxDays = 365'000;

// Days back to the start of a window of the given length: max(days, 1) - 1, clamped.
std::int64_t window_offset_days(std::int32_t days);
// The SQLite modifier for n days back, "-{n} days".
std::string days_back_modifier(std::int64_t n);

// Words per minute of recording, 0.0 without recording time.
double average_wpm(std::int64_t words, double recording_secs);
// Minutes saved against typing at 40 words per minute; never negative, 0.0 without words.
double time_saved_minutes(std::int64_t words, double recording_secs);

// days absent: all time. The streaks always cover the whole table.
Result<DashboardStats> compute_dashboard_stats(Database& db, std::optional<std::int32_t> days);
// Current and best run of consecutive local days with words, over the whole table.
Result<Streaks> compute_streaks(Database& db);
// The walk behind compute_streaks, over ascending local dates (repeats allowed).
Streaks streaks_from_dates(const std::vector<std::chrono::year_month_day>& dates, std::chrono::year_month_day today);
// Today's local date.
std::chrono::year_month_day local_today();

Result<TodayStats> compute_today_stats(Database& db);
// The period of the same length just before the current window.
Result<PeriodStats> compute_previous_period_stats(Database& db, std::int32_t days);

}  // namespace ferrowhistle::library
