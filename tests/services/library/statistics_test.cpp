#include <gtest/gtest.h>

#include <climits>

#include "library_fixture.h"
#include "services/library/activity.h"
#include "services/library/statistics.h"
#include "util/json_text.h"

namespace ferrowhistle::library {
namespace {

using testing::LibraryTest;
using testing::local_date;
using testing::local_time_utc;

class StatisticsTest : public LibraryTest {
 protected:
  DashboardStats dashboard(std::optional<std::int32_t> days) {
    auto stats = compute_dashboard_stats(*db_, days);
    EXPECT_TRUE(stats.has_value()) << stats.error().display();
    return stats.value_or(DashboardStats{});
  }
  PeriodStats previous(std::int32_t days) {
    auto stats = compute_previous_period_stats(*db_, days);
    EXPECT_TRUE(stats.has_value()) << stats.error().display();
    return stats.value_or(PeriodStats{});
  }

  // Words on today, yesterday and the day before (a run of 3 up to today), one day 10 days ago,
  // a run of 5 days 20 to 24 days ago, a row without words today and one in the future.
  void add_dashboard_rows() {
    save(record("today", "one two three", local_time_utc(0, 9, 0), "Mail", 1000, 1.2));
    save(record("today-silent", "", local_time_utc(0, 10, 0), "", 500, 1.0));
    save(record("yesterday", "alpha beta", local_time_utc(1, 23, 30), "Docs", 2000, 3.0));
    // 00:15 local is still the previous day in UTC: only a local-time window counts it here.
    save(record("two-days", "x y z w", local_time_utc(2, 0, 15), "Mail", 4000, 12.0));
    save(record("ten-days", "gap row", local_time_utc(10, 12, 0), "Chat", 1000, 60.0));
    for (int day = 20; day <= 24; ++day) {
      save(record("run-" + std::to_string(day), "word", local_time_utc(day, 8, 0), "", 100, 0.0));
    }
    save(record("future", "future words here", local_time_utc(-3, 12, 0), "", 100, 0.0));
  }
};

TEST_F(StatisticsTest, DashboardWindowsFollowLocalMidnight) {
  add_dashboard_rows();

  const DashboardStats week = dashboard(7);
  EXPECT_EQ(week.total_sessions, 4);  // today x2, yesterday, two days ago; not the future one
  EXPECT_EQ(week.total_words, 9);
  EXPECT_EQ(week.total_duration_ms, 7500);
  EXPECT_DOUBLE_EQ(week.total_recording_secs, 17.2);
  EXPECT_DOUBLE_EQ(week.average_wpm, 9 / (17.2 / 60.0));
  EXPECT_DOUBLE_EQ(week.time_saved_minutes, 0.0);
  EXPECT_EQ(week.active_days, 3);  // the silent row adds no day
  EXPECT_EQ(week.active_days_streak, 3);
  EXPECT_EQ(week.best_streak, 5);
  EXPECT_EQ(week.undated_sessions, 1);

  const DashboardStats three = dashboard(3);
  EXPECT_EQ(three.total_sessions, 4);
  const DashboardStats two = dashboard(2);
  EXPECT_EQ(two.total_sessions, 3);  // two days ago 00:15 local is outside

  for (std::int32_t days : {1, 0, -5}) {
    const DashboardStats today = dashboard(days);
    EXPECT_EQ(today.total_sessions, 2) << days;
    EXPECT_EQ(today.total_words, 3) << days;
    EXPECT_EQ(today.active_days, 1) << days;
    EXPECT_EQ(today.active_days_streak, 3) << days;  // streaks ignore the window
  }

  const DashboardStats all = dashboard(std::nullopt);
  EXPECT_EQ(all.total_sessions, 11);
  EXPECT_EQ(all.total_words, 3 + 2 + 4 + 2 + 5 + 3);
  EXPECT_EQ(all.active_days, 10);
  EXPECT_EQ(all.undated_sessions, 1);
  const DashboardStats widest = dashboard(INT32_MAX);
  EXPECT_EQ(widest.total_sessions + widest.undated_sessions, all.total_sessions);
  EXPECT_EQ(widest.total_words + 3, all.total_words);
}

// Rows no save takes today, stored by an older release or another program: a date after today
// or one that is not a time counts in the all-time figures only, a word count below 0 or above
// what a text can hold counts as 0, and Home's today and Stats' today agree.
TEST_F(StatisticsTest, DamagedRowsCountOnlyWhereTheyCan) {
  struct Damaged {
    const char* id;
    std::string created_at;
    const char* word_count;  // SQL written over the stored count, or null to keep it
    bool in_today;
    std::int64_t today_words;
  };
  const std::string today_utc_date = local_time_utc(0, 12, 0).substr(0, 10);
  const std::vector<Damaged> rows{
      {"plain", local_time_utc(0, 9, 0), nullptr, true, 3},
      {"year-2100", "2100-01-01T00:00:00+00:00", nullptr, false, 0},
      {"late-today", local_time_utc(0, 23, 59), nullptr, true, 3},
      {"words", "not a time", nullptr, false, 0},
      {"garbled", today_utc_date + "T12:00:00 or so", nullptr, false, 0},  // sorts inside today
      {"negative", local_time_utc(0, 10, 0), "-9223372036854775808", true, 0},
      {"too-many", local_time_utc(0, 11, 0), "9223372036854775807", true, 0},
      {"just-below", local_time_utc(0, 11, 30), "-1", true, 0},
  };
  for (const Damaged& row : rows) {
    save(record(row.id, "three words here", row.created_at, "Mail", 1000, 1.0));
    if (row.word_count != nullptr) {
      database::testing::exec(*db_, std::string("UPDATE transcriptions SET word_count = ") + row.word_count +
                                        " WHERE id = '" + row.id + "'");
    }
  }
  std::int64_t sessions = 0;
  std::int64_t words = 0;
  for (const Damaged& row : rows) {
    sessions += row.in_today ? 1 : 0;
    words += row.today_words;
  }

  const TodayStats today = *compute_today_stats(*db_);
  EXPECT_EQ(today.sessions, sessions);
  EXPECT_EQ(today.words, words);
  for (std::int32_t days : {1, 7, 30, 36500}) {
    const DashboardStats window = dashboard(days);
    EXPECT_EQ(window.total_sessions, sessions) << days;
    EXPECT_EQ(window.total_words, words) << days;
    EXPECT_EQ(window.undated_sessions, 3) << days;
  }
  const DashboardStats all = dashboard(std::nullopt);
  EXPECT_EQ(all.total_sessions, static_cast<std::int64_t>(rows.size()));
  EXPECT_EQ(all.undated_sessions, 3);
  EXPECT_GE(all.total_words, words);

  // Counted again from the rows (as in another time zone): the stored counts are read bounded.
  database::testing::exec(*db_, "DELETE FROM fw_meta WHERE key = 'transcription_days_zone'");
  const DashboardStats recounted = dashboard(std::nullopt);
  EXPECT_EQ(recounted.total_words, 3 * 5);  // plain, late-today, 2100, words and garbled
  EXPECT_EQ(previous(1).total_sessions, 0);
  const auto daily = get_daily_activity(*db_, 36500);
  ASSERT_TRUE(daily.has_value());
  for (const auto& day : *daily) EXPECT_LE(day.date, local_date(0));
  const auto hourly = get_hourly_activity(*db_, 1);
  ASSERT_TRUE(hourly.has_value());
  for (const auto& hour : *hourly) EXPECT_GE(hour.word_count, 0);
  auto apps = get_top_apps(*db_, 1, 5);
  ASSERT_TRUE(apps.has_value());
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ((*apps)[0].session_count, sessions);
  EXPECT_EQ((*apps)[0].word_count, words);
}

TEST_F(StatisticsTest, HugeDayCountsAreClampedInsteadOfOverflowing) {
  save(record("medieval", "old words", "1500-06-01T00:00:00+00:00"));
  save(record("ancient", "older words", "0600-01-01T00:00:00+00:00"));
  EXPECT_EQ(dashboard(INT32_MAX).total_sessions, 1);  // the window reaches back about a thousand years
  EXPECT_EQ(previous(INT32_MAX).total_sessions, 1);   // and the period before it another thousand
  auto daily = get_daily_activity(*db_, INT32_MAX);
  ASSERT_TRUE(daily.has_value());
  EXPECT_EQ(daily->size(), 1u);
}

TEST_F(StatisticsTest, TimeSavedAndPaceFormulas) {
  EXPECT_EQ(average_wpm(100, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(average_wpm(100, 30.0), 200.0);
  EXPECT_DOUBLE_EQ(time_saved_minutes(80, 0.0), 2.0);  // no recording time: words / 40
  EXPECT_DOUBLE_EQ(time_saved_minutes(80, 60.0), 1.0);
  EXPECT_EQ(time_saved_minutes(10, 600.0), 0.0);
  EXPECT_EQ(time_saved_minutes(0, 0.0), 0.0);
}

TEST_F(StatisticsTest, StreakWalk) {
  using namespace std::chrono;
  const year_month_day today{year{2024}, month{3}, day{10}};
  const auto ago = [&](int n) { return year_month_day{sys_days{today} - days{n}}; };
  const struct {
    std::vector<year_month_day> dates;
    Streaks expected;
  } cases[] = {
      {{}, {0, 0}},
      {{ago(2), ago(1)}, {2, 2}},                          // nothing yet today: the streak holds
      {{ago(3), ago(2)}, {0, 2}},                          // a whole day without words ends it
      {{ago(9), ago(8), ago(7), ago(1), ago(0)}, {2, 3}},  // best keeps the longest run
      {{ago(1), ago(1), ago(0)}, {2, 2}},                  // repeats count once
      {{ago(0), ago(-1), ago(-2)}, {1, 1}},                // days after today are skipped
      {{year_month_day{year{2024}, month{2}, day{28}}, year_month_day{year{2024}, month{2}, day{29}},
        year_month_day{year{2024}, month{3}, day{1}}},
       {0, 3}},  // leap day
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streaks_from_dates(c.dates, today), c.expected) << c.dates.size();
  }
}

TEST_F(StatisticsTest, TodayStatsCoverLocalMidnightToMidnight) {
  add_dashboard_rows();
  save(record("just-before", "late night", local_time_utc(1, 23, 59)));
  auto today = compute_today_stats(*db_);
  ASSERT_TRUE(today.has_value());
  EXPECT_EQ(today->sessions, 2);
  EXPECT_EQ(today->words, 3);
  EXPECT_DOUBLE_EQ(today->time_saved_minutes, 3.0 / 40.0 - 2.2 / 60.0);
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(*today)).substr(0, 22), "{\"words\":3,\"sessions\":");
}

TEST_F(StatisticsTest, PreviousPeriodIsTheSameLengthJustBefore) {
  save(record("p-start", "a b", local_time_utc(13, 0, 0)));  // the first moment of the period
  save(record("p-in", "c", local_time_utc(7, 23, 0), "", 1000, 30.0));
  save(record("p-current", "d", local_time_utc(6, 0, 0)));  // where the current week begins
  save(record("p-before", "e", local_time_utc(14, 23, 59)));
  const PeriodStats week = previous(7);
  EXPECT_EQ(week.total_sessions, 2);
  EXPECT_EQ(week.total_words, 3);
  EXPECT_DOUBLE_EQ(week.total_recording_secs, 31.0);
  EXPECT_DOUBLE_EQ(week.average_wpm, 3 / (31.0 / 60.0));
  EXPECT_EQ(previous(14).total_sessions, 1);  // from 27 days ago up to 13 days ago: only p-before
}

TEST_F(StatisticsTest, PreviousDayEndsAtTheSameTimeOfDayYesterday) {
  using namespace std::chrono;
  const auto at = [](system_clock::duration offset) {
    return time_text::rfc3339_utc(time_point_cast<nanoseconds>(system_clock::now() + offset));
  };
  save(record("y-midnight", "in", local_time_utc(1, 0, 0)));
  save(record("y-later", "out", at(-hours(24) + minutes(2))));
  save(record("t-midnight", "out", local_time_utc(0, 0, 0)));
  for (std::int32_t days : {1, 0, -3}) {
    const PeriodStats day = previous(days);
    EXPECT_EQ(day.total_sessions, 1) << days;
    EXPECT_EQ(day.total_words, 1) << days;
  }
}

TEST_F(StatisticsTest, DailyAndHourlyBucketsUseLocalDatesAcrossMidnight) {
  save(record("late", "alpha beta", local_time_utc(1, 23, 30), "", 1000, 2.0));
  save(record("early", "gamma", local_time_utc(0, 0, 10), "", 1000, 1.5));
  save(record("early2", "", local_time_utc(0, 0, 50), "", 1000, 0.5));
  save(record("morning", "delta epsilon zeta", local_time_utc(0, 9, 5), "", 1000, 3.0));
  save(record("year-edge", "kept", local_time_utc(364, 12, 0)));
  save(record("year-out", "dropped", local_time_utc(365, 12, 0)));

  auto hourly = get_hourly_activity(*db_, 2);
  ASSERT_TRUE(hourly.has_value()) << hourly.error().display();
  const std::vector<HourlyActivity> expected_hours = {
      {local_date(1), 23, 2, 1, 2.0}, {local_date(0), 0, 1, 2, 2.0}, {local_date(0), 9, 3, 1, 3.0}};
  EXPECT_EQ(*hourly, expected_hours);
  auto today_hours = get_hourly_activity(*db_, std::nullopt);
  ASSERT_TRUE(today_hours.has_value());
  EXPECT_EQ(today_hours->size(), 2u);  // today only

  auto daily = get_daily_activity(*db_, 2);
  ASSERT_TRUE(daily.has_value());
  const std::vector<DailyActivity> expected_days = {{local_date(1), 2, 1, 2.0}, {local_date(0), 4, 3, 5.0}};
  EXPECT_EQ(*daily, expected_days);
  auto year = get_daily_activity(*db_, std::nullopt);
  ASSERT_TRUE(year.has_value());
  ASSERT_EQ(year->size(), 3u);
  EXPECT_EQ(year->front().date, local_date(364));

  EXPECT_EQ(
      json_text::dump(nlohmann::ordered_json(expected_hours.front())),
      "{\"date\":\"" + local_date(1) + "\",\"hour\":23,\"word_count\":2,\"session_count\":1,\"recording_secs\":2.0}");
}

// Weeks end today, every seventh day back; the oldest starts on the first day with rows, weeks
// without rows are answered as zeros, and rows after today or without a time take no part.
TEST_F(StatisticsTest, WeeklyBucketsCountBackFromToday) {
  EXPECT_TRUE(get_weekly_activity(*db_, std::nullopt)->empty());
  save(record("today", "one two three", local_time_utc(0, 9, 0), "", 1000, 1.5));
  save(record("week-end", "four", local_time_utc(6, 0, 10), "", 1000, 2.0));  // still this week
  save(record("week-1", "five six", local_time_utc(7, 23, 50), "", 1000, 4.0));
  save(record("week-1-silent", "", local_time_utc(13, 12, 0), "", 1000, 0.5));
  save(record("week-4", "seven", local_time_utc(30, 12, 0), "", 1000, 1.0));
  save(record("future", "not counted", local_time_utc(-2, 12, 0)));
  save(record("undated", "not counted", "not a time"));

  const struct {
    std::optional<std::int32_t> days;
    std::vector<WeeklyActivity> weeks;
  } cases[] = {
      {std::nullopt,
       {{local_date(30), 1, 1, 1.0},
        {local_date(27), 0, 0, 0.0},
        {local_date(20), 0, 0, 0.0},
        {local_date(13), 2, 2, 4.5},
        {local_date(6), 4, 2, 3.5}}},
      // A window that starts inside a week: that week starts at its first day with rows.
      {12, {{local_date(7), 2, 1, 4.0}, {local_date(6), 4, 2, 3.5}}},
      {7, {{local_date(6), 4, 2, 3.5}}},
      {1, {{local_date(0), 3, 1, 1.5}}},
  };
  for (const auto& [days, weeks] : cases) {
    auto answer = get_weekly_activity(*db_, days);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_EQ(*answer, weeks) << (days ? *days : -1);
  }

  // The weeks add up to the days they cover.
  auto daily = get_daily_activity(*db_, 36500);
  auto weekly = get_weekly_activity(*db_, 36500);
  ASSERT_TRUE(daily.has_value() && weekly.has_value());
  std::int64_t daily_words = 0;
  std::int64_t weekly_words = 0;
  for (const auto& day : *daily) daily_words += day.word_count;
  for (const auto& week : *weekly) weekly_words += week.word_count;
  EXPECT_EQ(weekly_words, daily_words);
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(weekly->back())),
            "{\"week_start\":\"" + local_date(6) + "\",\"word_count\":4,\"session_count\":2,\"recording_secs\":3.5}");
}

TEST_F(StatisticsTest, TopAppsRankApplicationsByWords) {
  add_dashboard_rows();
  save(record("notes", "", local_time_utc(0, 11, 0), "Notes"));
  save(record("null-app", "many many many many many words", local_time_utc(0, 11, 0), "x"));
  database::testing::exec(*db_, "UPDATE transcriptions SET target_app = NULL WHERE id = 'null-app'");

  auto names = [](const std::vector<AppUsage>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.app_name);
    return out;
  };
  auto all = get_top_apps(*db_, std::nullopt, std::nullopt);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front(), (AppUsage{"Mail", 7, 2}));
  EXPECT_EQ(all->back(), (AppUsage{"Notes", 0, 1}));  // a session without words still counts

  EXPECT_EQ(names(*get_top_apps(*db_, std::nullopt, 1)), std::vector<std::string>{"Mail"});
  EXPECT_TRUE(get_top_apps(*db_, std::nullopt, 0)->empty());
  EXPECT_EQ(get_top_apps(*db_, std::nullopt, -1)->size(), 4u);
  const std::vector<AppUsage> recent = {{"Mail", 3, 1}, {"Docs", 2, 1}, {"Notes", 0, 1}};
  EXPECT_EQ(*get_top_apps(*db_, 2, std::nullopt), recent);
}

TEST_F(StatisticsTest, HistoryTotalsCoverTheWholeTable) {
  add_dashboard_rows();
  database::testing::exec(*db_, "UPDATE transcriptions SET is_favorite = 1 WHERE id IN ('today', 'ten-days')");
  auto stats = get_history_stats(*db_);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(*stats, (HistoryStats{11, 19, 1000 + 500 + 2000 + 4000 + 1000 + 500 + 100, 2}));
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(*stats)),
            "{\"total_count\":11,\"total_words\":19,\"total_duration_ms\":9100,\"favorites_count\":2}");
}

TEST_F(StatisticsTest, EmptyLibraryGivesZeros) {
  EXPECT_EQ(dashboard(std::nullopt), DashboardStats{});
  EXPECT_EQ(dashboard(7), DashboardStats{});
  EXPECT_EQ(*compute_today_stats(*db_), TodayStats{});
  EXPECT_EQ(previous(7), PeriodStats{});
  EXPECT_TRUE(get_daily_activity(*db_, std::nullopt)->empty());
  EXPECT_TRUE(get_hourly_activity(*db_, 7)->empty());
  EXPECT_TRUE(get_top_apps(*db_, std::nullopt, std::nullopt)->empty());
  EXPECT_EQ(*get_history_stats(*db_), HistoryStats{});
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(DashboardStats{})),
            "{\"total_words\":0,\"total_duration_ms\":0,\"total_recording_secs\":0.0,\"average_wpm\":0.0,"
            "\"time_saved_minutes\":0.0,\"active_days_streak\":0,\"best_streak\":0,\"active_days\":0,"
            "\"total_sessions\":0,\"undated_sessions\":0}");
}

TEST_F(StatisticsTest, AGroupWithoutALocalDateIsLeftOutOfTheList) {
  save(record("bad", "words", "not a time"));
  // 'not a time' sorts after every real time, so it is inside the window; its date is NULL, and
  // such a row, stored before times were checked, must not make the chart unreadable for good.
  auto daily = get_daily_activity(*db_, std::nullopt);
  ASSERT_TRUE(daily.has_value()) << daily.error().display();
  EXPECT_TRUE(daily->empty());
  auto hourly = get_hourly_activity(*db_, std::nullopt);
  ASSERT_TRUE(hourly.has_value()) << hourly.error().display();
  EXPECT_TRUE(hourly->empty());
}

}  // namespace
}  // namespace ferrowhistle::library
