#pragma once
// transcription_days and transcription_apps: the transcriptions' totals per local date and per
// application, kept by triggers on every insert, change and deletion, so that all-time figures and
// streaks read a row per day instead of every transcription. Local dates depend on the time zone,
// so the tables record the zone they were filled in and are filled again in another one.
#include <string>

#include "services/database/database.h"

namespace ferrowhistle::database {

// The tables and their triggers; creating them is harmless on a file that has them.
std::string local_days_schema();
// The same, and on a file whose triggers count a row as an older release did, the triggers made
// anew and the totals left to be counted again by refresh_local_days.
Status apply_local_days_schema(Database& db);

// Fills the tables from the transcriptions when they were filled in another time zone or never
// (a file from before them); otherwise does nothing.
Status refresh_local_days(Database& db);

// A description of the time zone SQLite's 'localtime' converts with: the UTC offsets it gives
// over the years a library spans, as the sample times where the offset changes.
std::string local_zone_fingerprint();

}  // namespace ferrowhistle::database
