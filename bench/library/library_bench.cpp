// The library with 100,000 transcriptions spread over two years: full-text search and the
// dashboard figures the statistics view asks for. Targets: search under 20 ms, dashboard under
// 50 ms.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "services/library/activity.h"
#include "services/library/history.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"
#include "util/time_text.h"

namespace ferrowhistle::library {
namespace {

constexpr int kRows = 100'000;

// A small dictation vocabulary, so each of its words is in about half the rows (the worst case
// for ranking); "subrogation" is in one row of 200 and "arbitration" in one of 50.
constexpr const char* kWords[] = {
    "the",   "policy",   "holder",    "reported", "damage", "to",     "the",     "vehicle",  "on",         "Tuesday",
    "and",   "adjuster", "will",      "inspect",  "roof",   "water",  "kitchen", "estimate", "deductible", "coverage",
    "limit", "premium",  "renewal",   "email",    "follow", "up",     "with",    "broker",   "about",      "liability",
    "claim", "photos",   "invoice",   "repair",   "shop",   "rental", "car",     "approved", "pending",    "review",
    "notes", "customer", "called",    "today",    "don't",  "we'll",  "storm",   "hail",     "flood",      "fire",
    "theft", "witness",  "statement", "police",   "report"};

struct Library {
  test::TempFolder folder;
  std::unique_ptr<database::Database> db;

  Library() {
    spdlog::set_level(spdlog::level::warn);
    auto opened = storage::open_database(folder.path() / "ferrowhistle.db");
    if (!opened) std::abort();
    db = std::move(*opened);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> length(10, 60);
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    if (!db->execute("BEGIN")) std::abort();
    for (int i = 0; i < kRows; ++i) {
      database::TranscriptionRecord record;
      record.id = "row-" + std::to_string(i);
      const int words = length(random);
      for (int w = 0; w < words; ++w) {
        if (!record.text.empty()) record.text += ' ';
        record.text += kWords[word(random)];
      }
      if (i % 200 == 0) record.text += " subrogation";
      if (i % 50 == 7) record.text += " arbitration";
      record.source = "microphone";
      record.duration_ms = words * 400;
      record.audio_length_secs = words * 0.4;
      // About one row every ten minutes, newest now: two years of history.
      record.created_at = time_text::rfc3339_utc(now - std::chrono::minutes(10 * i + 3));
      record.updated_at = record.created_at;
      record.target_app = i % 3 == 0 ? "Mail" : i % 3 == 1 ? "Docs" : "";
      if (!upsert_transcription(*db, record)) std::abort();
    }
    if (!db->execute("COMMIT")) std::abort();
  }
};

Library& library() {
  static Library shared;
  return shared;
}

void BM_Search(benchmark::State& state, const char* query) {
  auto& db = *library().db;
  std::size_t found = 0;
  for (auto _ : state) {
    auto results = search_transcriptions(db, query, 50);
    if (!results) state.SkipWithError(results.error().display().c_str());
    found = results ? results->size() : 0;
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Search, rare_word, "subrogation")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, uncommon_word, "arbitration")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common_word, "claim")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, two_words, "hail damage")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, prefix, "insp*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, punctuation, "don't")->Unit(benchmark::kMillisecond);

void BM_Dashboard(benchmark::State& state) {
  auto& db = *library().db;
  const std::optional<std::int32_t> days =
      state.range(0) == 0 ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    auto stats = compute_dashboard_stats(db, days);
    if (!stats) state.SkipWithError(stats.error().display().c_str());
    benchmark::DoNotOptimize(stats);
  }
}
// 0 stands for all time.
BENCHMARK(BM_Dashboard)->Arg(1)->Arg(7)->Arg(30)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Streaks(benchmark::State& state) {
  auto& db = *library().db;
  for (auto _ : state) benchmark::DoNotOptimize(compute_streaks(db));
}
BENCHMARK(BM_Streaks)->Unit(benchmark::kMillisecond);

void BM_TodayAndPrevious(benchmark::State& state) {
  auto& db = *library().db;
  for (auto _ : state) {
    benchmark::DoNotOptimize(compute_today_stats(db));
    benchmark::DoNotOptimize(compute_previous_period_stats(db, 30));
  }
}
BENCHMARK(BM_TodayAndPrevious)->Unit(benchmark::kMillisecond);

void BM_DailyActivity(benchmark::State& state) {
  auto& db = *library().db;
  for (auto _ : state) benchmark::DoNotOptimize(get_daily_activity(db, std::nullopt));
}
BENCHMARK(BM_DailyActivity)->Unit(benchmark::kMillisecond);

void BM_TopAppsAllTime(benchmark::State& state) {
  auto& db = *library().db;
  for (auto _ : state) benchmark::DoNotOptimize(get_top_apps(db, std::nullopt, 5));
}
BENCHMARK(BM_TopAppsAllTime)->Unit(benchmark::kMillisecond);

void BM_HistoryStats(benchmark::State& state) {
  auto& db = *library().db;
  for (auto _ : state) benchmark::DoNotOptimize(get_history_stats(db));
}
BENCHMARK(BM_HistoryStats)->Unit(benchmark::kMillisecond);

// Where the all-time figures spend their time: one scan reading every text, with and without
// counting its words, and the local dates of every row.
void BM_FullScan(benchmark::State& state, const char* sql) {
  auto& db = *library().db;
  for (auto _ : state) benchmark::DoNotOptimize(database::query_int64(db, sql));
}
BENCHMARK_CAPTURE(BM_FullScan, text_length, "SELECT COALESCE(SUM(length(text)), 0) FROM transcriptions")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullScan, word_count, "SELECT COALESCE(SUM(fw_word_count(text)), 0) FROM transcriptions")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullScan, local_dates, "SELECT COUNT(DISTINCT DATE(created_at, 'localtime')) FROM transcriptions")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::library
