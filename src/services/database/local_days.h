#pragma once
// transcription_days and transcription_apps: the transcriptions' totals per local date and per
// application, kept by triggers on every insert, change and deletion, so that all-time figures and
// streaks read a row per day instead of every transcription. Local dates depend on the time zone,
// so the tables record the zone they were filled in and are filled again in another one.
#include <chrono>
#include <cstdint>
#include <string>

#include "services/database/database.h"
#include "util/slice_size.h"

namespace ferrowhistle::database {

// The tables and their triggers; creating them is harmless on a file that has them.
std::string local_days_schema();
// The same, and on a file whose triggers count a row as an older release did, the triggers made
// anew and the totals left to be counted again by refresh_local_days.
Status apply_local_days_schema(Database& db);

// A description of the time zone SQLite's 'localtime' converts with: the UTC offsets it gives
// over the years a library spans, as the sample times where the offset changes.
std::string local_zone_fingerprint();

// One slice of counting the tables from the transcriptions, when they were filled in another time
// zone or never (a file from before them): at most `rows` transcriptions more, in one write; the
// triggers count meanwhile only the rows before the slices' mark. `zone` is the fingerprint the
// count is for, taken once for all its slices. Answers whether the totals are complete (at once
// when nothing was left to count).
Result<bool> count_local_days_slice(Database& db, std::int64_t rows, const std::string& zone);

// How many transcriptions there are, from the sessions of the daily totals and the rows after the
// mark of a count under way, which the totals do not hold yet: a row per day is read rather than
// every transcription. One statement, so one snapshot of the file.
Result<std::int64_t> count_transcriptions(Database& db);

// The same count to its end in one go, for a caller that may hold the connection that long.
Status refresh_local_days(Database& db);

// The count to its end a slice at a time, the connection's lock let go between slices: a save or
// today's figures asked meanwhile wait for one slice (about kLocalDaysSliceTime), not for the
// count. slot: a guarded connection (the database slot), empty while the library is closed.
inline constexpr std::chrono::milliseconds kLocalDaysSliceTime{20};
template <class Slot>
Status count_local_days_in_slices(Slot& slot) {
  using Clock = std::chrono::steady_clock;
  const std::string zone = local_zone_fingerprint();
  std::int64_t rows = 2000;
  while (true) {
    auto db = slot.lock();
    if (!*db) return {};
    const auto began = Clock::now();
    auto complete = count_local_days_slice(**db, rows, zone);
    if (!complete) return std::unexpected(complete.error());
    if (*complete) return {};
    rows = slice_size::next(rows, Clock::now() - began, kLocalDaysSliceTime, {.fewest = 100, .most = 500'000});
  }
}

}  // namespace ferrowhistle::database
