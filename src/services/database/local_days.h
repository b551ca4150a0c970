#pragma once
// transcription_days and transcription_apps: the transcriptions' totals per local date and per
// application, kept by triggers on every insert, change and deletion, so that all-time figures and
// streaks read a row per day instead of every transcription. Local dates depend on the time zone,
// so the tables record the zone they were filled in and are filled again in another one.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "services/database/database.h"

namespace ferrowhistle::database {

// The tables and their triggers; creating them is harmless on a file that has them.
std::string local_days_schema();
// The same, and on a file whose triggers count a row as an older release did, the triggers made
// anew and the totals left to be counted again by refresh_local_days.
Status apply_local_days_schema(Database& db);

// One slice of counting the tables from the transcriptions, when they were filled in another time
// zone or never (a file from before them): at most `rows` transcriptions more, in one write; the
// triggers count meanwhile only the rows before the slices' mark. Answers whether the totals are
// complete (at once when nothing was left to count).
Result<bool> count_local_days_slice(Database& db, std::int64_t rows);

// The same count to its end in one go, for a caller that may hold the connection that long.
Status refresh_local_days(Database& db);

// The count to its end a slice at a time, the connection's lock let go between slices: a save or
// today's figures asked meanwhile wait for one slice (about kLocalDaysSliceTime), not for the
// count. slot: a guarded connection (the database slot), empty while the library is closed.
inline constexpr std::chrono::milliseconds kLocalDaysSliceTime{20};
template <class Slot>
Status count_local_days_in_slices(Slot& slot) {
  using Clock = std::chrono::steady_clock;
  // Sized from the last slice's time, at most twice or half as many, as the index filling does.
  std::int64_t rows = 2000;
  while (true) {
    auto db = slot.lock();
    if (!*db) return {};
    const auto began = Clock::now();
    auto complete = count_local_days_slice(**db, rows);
    if (!complete) return std::unexpected(complete.error());
    if (*complete) return {};
    const double ratio = std::chrono::duration<double>(kLocalDaysSliceTime) /
                         std::max<Clock::duration>(Clock::now() - began, Clock::duration(1));
    rows = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(rows) * std::clamp(ratio, 0.5, 2.0)),
                                    100, 500'000);
  }
}

// A description of the time zone SQLite's 'localtime' converts with: the UTC offsets it gives
// over the years a library spans, as the sample times where the offset changes.
std::string local_zone_fingerprint();

}  // namespace ferrowhistle::database
