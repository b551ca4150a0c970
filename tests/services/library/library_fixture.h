#pragma once
// A fresh database file with rows placed at local times of a fixed time zone (UTC+05:30, no
// daylight saving), so local dates and hours differ from the UTC ones stored in created_at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "services/database/records.h"
#include "services/library/history.h"
#include "support/database_fixture.h"
#include "util/time_text.h"

namespace ferrowhistle::library::testing {

using database::testing::TempFolder;

// POSIX form: the zone is 5:30 east of UTC.
inline constexpr const char* kFixedZone = "FWT-5:30";

inline void use_fixed_zone() {
  ::setenv("TZ", kFixedZone, 1);
  ::tzset();
}

// created_at for the local time hour:minute on the local day days_ago days before today.
inline std::string local_time_utc(int days_ago, int hour, int minute) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  local.tm_mday -= days_ago;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  return time_text::rfc3339_utc(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::from_time_t(at)));
}

// The local date text ("YYYY-MM-DD") of days_ago days before today.
inline std::string local_date(int days_ago) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  local.tm_mday -= days_ago;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  ::localtime_r(&at, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_fixed_zone();
    db_ = database::testing::open_fresh(temp_.path() / "ferrowhistle.db");
  }

  database::TranscriptionRecord record(std::string id, std::string text, std::string created_at = "",
                                       std::string target_app = "", std::int64_t duration_ms = 1000,
                                       double secs = 1.0) {
    database::TranscriptionRecord r;
    r.id = std::move(id);
    r.text = std::move(text);
    r.source = "microphone";
    r.duration_ms = duration_ms;
    r.audio_length_secs = secs;
    r.created_at = created_at.empty() ? time_text::now_rfc3339_utc() : std::move(created_at);
    r.updated_at = r.created_at;
    r.target_app = std::move(target_app);
    return r;
  }

  void save(const database::TranscriptionRecord& r) {
    auto saved = upsert_transcription(*db_, r);
    ASSERT_TRUE(saved.has_value()) << saved.error().display();
  }

  TempFolder temp_;
  std::unique_ptr<database::Database> db_;
};

}  // namespace ferrowhistle::library::testing
