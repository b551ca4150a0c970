// The library with 100,000 transcriptions: filling it (one transaction, the full-text triggers
// running) and listing the newest 100 the way the history view asks for them.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "services/database/records_json.h"
#include "services/database/row_readers.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"

namespace ferrowhistle::database {
namespace {

constexpr int kRows = 100'000;

// The index is split into minute, hour, day and month, with every month taken as 28 days so that
// no date is invalid. Row 1,500 becomes 2024-01-02T01:00, and the last row, 99,999, becomes
// 2024-03-14T10:39.
std::string created_at(int i) {
  // One row a minute from 2024-01-01, so the order by created_at is the insertion order.
  const int minutes = i;
  char text[64];
  // The month wraps after 12 * 28 days, which is 483,840 rows. With more rows than that, the dates
  // would repeat and no longer follow the insertion order.
  std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:00+00:00", 1 + (minutes / (60 * 24 * 28)) % 12,
                1 + (minutes / (60 * 24)) % 28, (minutes / 60) % 24, minutes % 60);
  return text;
}

void insert_rows(Database& db, int count) {
  if (!db.execute("BEGIN")) std::abort();
  auto insert = db.prepare(
      "INSERT OR REPLACE INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, "
      "updated_at, is_favorite, tags, target_app) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!insert) std::abort();
  for (int i = 0; i < count; ++i) {
    // A statement that has run must be reset before new values can be bound to it. Reusing the one
    // prepared statement keeps the SQL parsing out of the per-row cost.
    insert->reset();
    const std::string when = created_at(i);
    (void)insert->bind_text(1, "00000000-0000-4000-8000-" + std::to_string(100000000000 + i));
    (void)insert->bind_text(2, "The insured reported water damage to the kitchen ceiling after the storm, claim " +
                                   std::to_string(i) + " needs an adjuster visit this week.");
    (void)insert->bind_text(3, "dictation");
    (void)insert->bind_int64(4, 1200 + i % 500);
    (void)insert->bind_real(5, 8.5);
    (void)insert->bind_text(6, when);
    (void)insert->bind_text(7, when);
    (void)insert->bind_int64(8, i % 7 == 0);
    (void)insert->bind_text(9, "[]");
    (void)insert->bind_text(10, "Mail");
    if (!insert->run()) std::abort();
  }
  if (!db.execute("COMMIT")) std::abort();
}

void BM_Insert100kTranscriptions(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  for (auto _ : state) {
    // Making the folder and opening the database stay out of the measured time, which covers
    // insert_rows alone, its commit included.
    state.PauseTiming();
    {
      const test::TempFolder folder;
      auto db = storage::open_database(folder.path() / "ferrowhistle.db");
      if (!db) std::abort();
      state.ResumeTiming();
      insert_rows(**db, kRows);
      // The timer stops before the block ends, because the block's end closes the database and
      // then removes the folder, in reverse order of declaration.
      state.PauseTiming();
    }
    // The loop's own end stops the timer, so it has to be running again by then.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Insert100kTranscriptions)->Unit(benchmark::kMillisecond)->Iterations(3);

// The filled file shared by the list benchmarks. At exit the connection closes first, then the
// folder with the file goes.
struct FullLibrary {
  // Declared before db because members are destroyed in reverse order.
  test::TempFolder folder;
  std::unique_ptr<Database> db;

  FullLibrary() {
    spdlog::set_level(spdlog::level::warn);
    auto opened = storage::open_database(folder.path() / "ferrowhistle.db");
    if (!opened) std::abort();
    db = std::move(*opened);
    insert_rows(*db, kRows);
  }
};

// The library is filled on the first call and reused by later ones. The benchmarks call this
// before their loop, so the filling is not timed.
Database& full_library() {
  static FullLibrary shared;
  return *shared.db;
}

std::vector<TranscriptionRecord> newest(Database& db, int limit) {
  // COALESCE turns a missing target_app into an empty string, so the row reader gets text in that
  // column.
  auto select = db.prepare(
      "SELECT id, text, source, duration_ms, audio_length_secs, created_at, updated_at, is_favorite, tags, "
      "COALESCE(target_app, '') FROM transcriptions ORDER BY created_at DESC LIMIT ?1");
  if (!select || !select->bind_int64(1, limit)) std::abort();
  std::vector<TranscriptionRecord> records;
  while (*select->step()) records.push_back(*read_transcription_row(*select));
  return records;
}

void BM_ListNewest100(benchmark::State& state) {
  Database& db = full_library();
  for (auto _ : state) {
    auto records = newest(db, 100);
    // A short list would make the figure look better than it is, so a wrong count ends the run.
    if (records.size() != 100) std::abort();
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_ListNewest100)->Unit(benchmark::kMicrosecond);

// The same query as BM_ListNewest100 plus the conversion to text, so the difference between the
// two figures is the cost of the JSON.
void BM_ListNewest100AsJson(benchmark::State& state) {
  Database& db = full_library();
  for (auto _ : state) {
    std::string text = to_json_text(newest(db, 100));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ListNewest100AsJson)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ferrowhistle::database
