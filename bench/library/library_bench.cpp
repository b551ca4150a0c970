// The library at 100,000 and 1,000,000 transcriptions, one every ten minutes or so back from today
// (two and nineteen years): full-text search and what the statistics view asks for. The one-day
// window holds the same rows at both sizes, so its figures should cost the same; the all-time
// ones should stay under 100 ms at 1,000,000. The libraries are made once a day
// (generated_library.h) and every run opens a copy, which also brings the copy's schema up to date
// as a user's stored library would be.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <map>
#include <memory>

#include "generated_library.h"
#include "services/library/activity.h"
#include "services/library/history.h"
#include "services/library/library_pages.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"

namespace ferrowhistle::library {
namespace {

namespace fs = std::filesystem;

struct Library {
  test::TempFolder folder;
  std::unique_ptr<database::Database> db;

  explicit Library(int rows) {
    spdlog::set_level(spdlog::level::warn);
    const fs::path copy = folder.path() / "ferrowhistle.db";
    fs::copy_file(bench::cached_library(rows), copy);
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

// The Library's first page of a search, newest first, as its search box asks for it.
void BM_LibrarySearchPage(benchmark::State& state, const char* search) {
  auto& db = library(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    auto page = library_page(db, {search, false}, std::nullopt, 50);
    check(state, page);
    found = page ? page->size() : 0;
  }
  state.counters["results"] = static_cast<double>(found);
}

// The 100th page of the whole library, from where the 99th ended.
void BM_LibraryPage100(benchmark::State& state) {
  auto& db = library(state.range(0));
  std::optional<PageEnd> end;
  for (int page = 1; page < 100; ++page) {
    auto rows = library_page(db, {}, end, 50);
    if (!rows || rows->empty()) std::abort();
    end = PageEnd{rows->back().created_at, rows->back().id};
  }
  for (auto _ : state) check(state, library_page(db, {}, end, 50));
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
BENCHMARK_CAPTURE(BM_LibrarySearchPage, rare_word, "subrogation")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, common_word, "claim")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, two_words, "hail damage")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, prefix, "insp*")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, no_match, "zzzz")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, inside_a_name, "Grub")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, inside_a_word, "laim")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, one_character, "q")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, two_characters, "Gr")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, two_rare_characters, "zq")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, thousand_characters,
                  "claim water roof hail storm policy adjuster review claim water roof hail storm policy adjuster "
                  "review claim water roof hail storm policy adjuster review claim water roof hail storm policy "
                  "adjuster review claim water roof hail storm policy adjuster review claim water roof hail storm "
                  "policy adjuster review claim water roof hail storm policy adjuster review claim water roof hail "
                  "storm policy adjuster review claim water roof hail storm policy adjuster review claim water roof "
                  "hail storm policy adjuster review claim water roof hail storm policy adjuster review claim water "
                  "roof hail storm policy adjuster review claim water roof hail storm policy adjuster review claim "
                  "water roof hail storm policy adjuster review claim water roof hail storm policy adjuster review "
                  "claim water roof hail storm policy adjuster review claim water roof hail storm policy adjuster "
                  "review claim water roof hail storm policy adjuster review claim water roof hail storm policy "
                  "adjuster review")
    ->Apply(sizes);
BENCHMARK(BM_LibraryPage100)->Apply(sizes);

}  // namespace
}  // namespace ferrowhistle::library
