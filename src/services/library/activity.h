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
void to_json(nlohmann::ordered_json& json, const HourlyActivity& hour);
void to_json(nlohmann::ordered_json& json, const AppUsage& app);
void to_json(nlohmann::ordered_json& json, const HistoryStats& stats);

// Days with rows, ascending; days absent: the last 365 local days.
Result<std::vector<DailyActivity>> get_daily_activity(Database& db, std::optional<std::int32_t> days);
// Day-and-hour pairs with rows, ascending; days absent: today only.
Result<std::vector<HourlyActivity>> get_hourly_activity(Database& db, std::optional<std::int32_t> days);
// Applications by dictated words, most first; rows without an application take no part.
// limit absent: 5; negative: all.
Result<std::vector<AppUsage>> get_top_apps(Database& db, std::optional<std::int32_t> days,
                                           std::optional<std::int32_t> limit);
Result<HistoryStats> get_history_stats(Database& db);

}  // namespace ferrowhistle::library
