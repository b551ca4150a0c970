/*
 * Fills a database with made-up dictations through the library's own upserter and keeps the file
 * for later runs. cached_library() works out the name of today's file and returns it at once if it
 * exists; otherwise make_library() writes the rows to a temporary name that is renamed at the end.
 * Texts, lengths and time offsets come from one seeded generator, while rare words, stars and
 * target apps follow from the row number. A failed database step aborts the process, so no
 * benchmark goes on with a partial library.
 */
#include "generated_library.h"

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "services/library/history.h"
#include "services/storage/open_database.h"
#include "util/time_text.h"

namespace ferrowhistle::bench {
namespace {

namespace fs = std::filesystem;
using library::TranscriptionUpserter;

// A small dictation vocabulary, so each of its words is in about half the rows (the worst case
// for ranking); "subrogation" is in one row of 200 and "arbitration" in one of 50.
constexpr const char* kWords[] = {
    "the",   "policy",   "holder",    "reported", "damage", "to",     "the",     "vehicle",  "on",         "Tuesday",
    "and",   "adjuster", "will",      "inspect",  "roof",   "water",  "kitchen", "estimate", "deductible", "coverage",
    "limit", "premium",  "renewal",   "email",    "follow", "up",     "with",    "broker",   "about",      "liability",
    "claim", "photos",   "invoice",   "repair",   "shop",   "rental", "car",     "approved", "pending",    "review",
    "notes", "customer", "called",    "today",    "don't",  "we'll",  "storm",   "hail",     "flood",      "fire",
    "theft", "witness",  "statement", "police",   "report"};

fs::path cache_folder() {
  if (const char* set = std::getenv("FW_BENCH_CACHE"); set != nullptr && *set != '\0') return set;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "ferrowhistle-bench";
}

// Rows are placed back from midnight UTC of the day the file is made, so one file serves the day.
void make_library(const fs::path& path, int rows, std::chrono::sys_days made_on) {
  auto opened = storage::open_database(path);
  if (!opened) std::abort();
  auto& db = **opened;
  auto upserter = TranscriptionUpserter::prepare(db);
  if (!upserter) std::abort();
  // The fixed seed repeats the same texts with the same standard library. One more draw inside the
  // loop would change every row after it.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(10, 60);
  std::uniform_int_distribution<int> jitter(0, 299);
  // The end of the day, from which the rows count back: row 0 falls between 23:55:01 and midnight,
  // row 1 between 23:45:01 and 23:50. The jitter stays below the ten-minute step, so a higher row
  // number is always older.
  const auto end = std::chrono::time_point_cast<std::chrono::nanoseconds>(made_on + std::chrono::days{1});
  // One transaction around all rows saves a commit for each of them.
  if (!db.execute("BEGIN")) std::abort();
  for (int i = 0; i < rows; ++i) {
    database::TranscriptionRecord record;
    record.id = "row-" + std::to_string(i);
    const int words = length(random);
    for (int w = 0; w < words; ++w) {
      if (!record.text.empty()) record.text += ' ';
      record.text += kWords[word(random)];
    }
    // The remainders 0, 7 and 11 never meet in one row, so a row holds at most one of these
    // additions.
    if (i % 200 == 0) record.text += " subrogation";
    if (i % 50 == 7) record.text += " arbitration";
    if (i % 1000 == 11) record.text += " spoke with Mr. Gruber";
    record.source = "microphone";
    record.duration_ms = words * 400;
    record.audio_length_secs = words * 0.4;
    record.created_at =
        time_text::rfc3339_utc(end - std::chrono::minutes(10 * i) - std::chrono::seconds(jitter(random)));
    record.updated_at = record.created_at;
    record.target_app = i % 3 == 0 ? "Mail" : i % 3 == 1 ? "Docs" : "";
    record.is_favorite = i % 100 == 3;
    if (!upserter->upsert(record)) std::abort();
  }
  if (!db.execute("COMMIT")) std::abort();
}

}  // namespace

fs::path cached_library(int rows) {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  // The day number makes a new file each day. A change to make_library() needs a new name here
  // too, or a file already made today is used again.
  const fs::path cached = cache_folder() / ("library-v3-" + std::to_string(rows) + "-" +
                                            std::to_string(today.time_since_epoch().count()) + ".db");
  if (!fs::exists(cached)) {
    fs::create_directories(cache_folder());
    // A run that stops halfway leaves only this name behind, which the next attempt removes; the
    // final name appears once all rows are committed.
    const fs::path making = cached.string() + ".making";
    fs::remove(making);
    make_library(making, rows, today);
    fs::rename(making, cached);
  }
  return cached;
}

}  // namespace ferrowhistle::bench
