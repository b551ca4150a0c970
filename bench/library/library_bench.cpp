// The library at 100,000 and 1,000,000 transcriptions, one every ten minutes or so back from today
// (two and nineteen years): full-text search and what the statistics view asks for. The one-day
// window holds the same rows at both sizes, so its figures should cost the same; the all-time
// ones should stay under 100 ms at 1,000,000.
//
// Making a million rows takes about two minutes, so each library is made once a day into
// FW_BENCH_CACHE (default ~/.cache/ferrowhistle-bench) and every run opens a copy of it, which
// also brings the copy's schema up to date as a user's stored library would be.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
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

namespace fs = std::filesystem;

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
  std::mt19937 random(7);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(10, 60);
  std::uniform_int_distribution<int> jitter(0, 299);
  const auto end = std::chrono::time_point_cast<std::chrono::nanoseconds>(made_on + std::chrono::days{1});
  if (!db.execute("BEGIN")) std::abort();
  for (int i = 0; i < rows; ++i) {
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
    record.created_at =
        time_text::rfc3339_utc(end - std::chrono::minutes(10 * i) - std::chrono::seconds(jitter(random)));
    record.updated_at = record.created_at;
    record.target_app = i % 3 == 0 ? "Mail" : i % 3 == 1 ? "Docs" : "";
    if (!upserter->upsert(record)) std::abort();
  }
  if (!db.execute("COMMIT")) std::abort();
}

struct Library {
  test::TempFolder folder;
  std::unique_ptr<database::Database> db;

  explicit Library(int rows) {
    spdlog::set_level(spdlog::level::warn);
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const fs::path cached = cache_folder() / ("library-v1-" + std::to_string(rows) + "-" +
                                              std::to_string(today.time_since_epoch().count()) + ".db");
    if (!fs::exists(cached)) {
      fs::create_directories(cache_folder());
      const fs::path making = cached.string() + ".making";
      fs::remove(making);
      make_library(making, rows, today);
      fs::rename(making, cached);
    }
    const fs::path copy = folder.path() / "ferrowhistle.db";
    fs::copy_file(cached, copy);
    auto opened = storage::open_database(copy);
    if (!opened) std::abort();
    db = std::move(*opened);
  }
};

database::Database& library(std::int64_t rows) {
  static std::map<std::int64_t, std::unique_ptr<Library>> made;
  auto& slot = made[rows];
  if (!slot) slot = std::make_unique<Library>(static_cast<int>(rows));
  return *slot->db;
}

template <class Result>
void check(benchmark::State& state, const Result& result) {
  if (!result) state.SkipWithError(result.error().display().c_str());
}

void BM_Search(benchmark::State& state, const char* query) {
  auto& db = library(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    auto results = search_transcriptions(db, query, 50);
    check(state, results);
    found = results ? results->size() : 0;
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = static_cast<double>(found);
}

// What the statistics view asks for when it shows today, and when it shows all time.
void BM_StatsViewToday(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) {
    check(state, compute_dashboard_stats(db, 1));
    check(state, get_top_apps(db, 1, 5));
    check(state, get_daily_activity(db, 7));
    check(state, compute_previous_period_stats(db, 1));
    check(state, get_hourly_activity(db, 8));
  }
}

void BM_StatsViewAllTime(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) {
    check(state, compute_dashboard_stats(db, std::nullopt));
    check(state, get_top_apps(db, std::nullopt, 5));
    check(state, get_daily_activity(db, 36500));
  }
}

void BM_Dashboard(benchmark::State& state, std::optional<std::int32_t> days) {
  auto& db = library(state.range(0));
  for (auto _ : state) check(state, compute_dashboard_stats(db, days));
}

void BM_DailyActivityAllTime(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) check(state, get_daily_activity(db, 36500));
}

void BM_TopAppsAllTime(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) check(state, get_top_apps(db, std::nullopt, 5));
}

void BM_TodayAndPrevious(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) {
    check(state, compute_today_stats(db));
    check(state, compute_previous_period_stats(db, 30));
  }
}

void BM_HistoryStats(benchmark::State& state) {
  auto& db = library(state.range(0));
  for (auto _ : state) check(state, get_history_stats(db));
}

void sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("rows")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StatsViewToday)->Apply(sizes);
BENCHMARK(BM_StatsViewAllTime)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Dashboard, one_day, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Dashboard, thirty_days, 30)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Dashboard, all_time, std::nullopt)->Apply(sizes);
BENCHMARK(BM_DailyActivityAllTime)->Apply(sizes);
BENCHMARK(BM_TopAppsAllTime)->Apply(sizes);
BENCHMARK(BM_TodayAndPrevious)->Apply(sizes);
BENCHMARK(BM_HistoryStats)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, rare_word, "subrogation")->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, uncommon_word, "arbitration")->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, common_word, "claim")->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, two_words, "hail damage")->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, prefix, "insp*")->Apply(sizes);
BENCHMARK_CAPTURE(BM_Search, punctuation, "don't")->Apply(sizes);

}  // namespace
}  // namespace ferrowhistle::library
