#pragma once
// Per-day, per-hour and per-application breakdowns of the library and its all-time totals, in the
// system's local time. Read-only.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;

struct DailyActivity {
  std::string date;
  std::int64_t word_count = 0;
  std::int64_t session_count = 0;
  double recording_secs = 0.0;

  friend bool operator==(const DailyActivity&, const DailyActivity&) = default;
};

// The totals of a run of up to seven local days, named by its first day.
struct WeeklyActivity {
  std::string week_start;
  std::int64_t word_count = 0;
  std::int64_t session_count = 0;
  double recording_secs = 0.0;

  friend bool operator==(const WeeklyActivity&, const WeeklyActivity&) = default;
};

struct HourlyActivity {
  std::string date;
  std::int64_t hour = 0;
  std::int64_t word_count = 0;
  std::int64_t session_count = 0;
  double recording_secs = 0.0;

  friend bool operator==(const HourlyActivity&, const HourlyActivity&) = default;
};

struct AppUsage {
  std::string app_name;
  std::int64_t word_count = 0;
  std::int64_t session_count = 0;

  friend bool operator==(const AppUsage&, const AppUsage&) = default;
};

struct HistoryStats {
  std::int64_t total_count = 0;
  std::int64_t total_words = 0;
  std::int64_t total_duration_ms = 0;
  std::int64_t favorites_count = 0;

  friend bool operator==(const HistoryStats&, const HistoryStats&) = default;
};

void to_json(nlohmann::ordered_json& json, const DailyActivity& day);
void to_json(nlohmann::ordered_json& json, const WeeklyActivity& week);
void to_json(nlohmann::ordered_json& json, const HourlyActivity& hour);
void to_json(nlohmann::ordered_json& json, const AppUsage& app);
void to_json(nlohmann::ordered_json& json, const HistoryStats& stats);

// Days with rows, ascending; days absent: the last 365 local days.
Result<std::vector<DailyActivity>> get_daily_activity(Database& db, std::optional<std::int32_t> days);
// Weeks counted back from today, ascending, from the week of the first day with rows in the window
// (that week starts on that day, so it may be short) to today's, weeks without rows included; none
// when the window has no rows. days absent: all time. A long period's chart reads these instead of
// a row per day.
Result<std::vector<WeeklyActivity>> get_weekly_activity(Database& db, std::optional<std::int32_t> days);
// Day-and-hour pairs with rows, ascending; days absent: today only.
Result<std::vector<HourlyActivity>> get_hourly_activity(Database& db, std::optional<std::int32_t> days);
// Applications by dictated words, most first; rows without an application take no part.
// limit absent: 5; negative: all.
Result<std::vector<AppUsage>> get_top_apps(Database& db, std::optional<std::int32_t> days,
                                           std::optional<std::int32_t> limit);
Result<HistoryStats> get_history_stats(Database& db);

}  // namespace ferrowhistle::library
