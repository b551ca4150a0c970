// The library at 100,000 and 1,000,000 transcriptions, one every ten minutes or so back from today
// (two and nineteen years): full-text search and what the statistics view asks for. The one-day
// window holds the same rows at both sizes, so its figures should cost the same; the all-time
// ones should stay under 100 ms at 1,000,000. The libraries are made once a day
// (generated_library.h) and every run opens a copy, which also brings the copy's schema up to date
// as a user's stored library would be.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "generated_library.h"
#include "services/library/activity.h"
#include "services/library/history.h"
#include "services/library/library_pages.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "services/library/substring_index.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"

namespace ferrowhistle::library {
namespace {

namespace fs = std::filesystem;

// Times full-text search, paging, statistics and saving against databases of a chosen row count.
// Each benchmark reads that count from range(0) and asks library() for the database before its
// timed loop, so copying, opening and index filling are not in the figures. One Library per size
// is made on first use and then shared by the benchmarks that follow, so what one of them writes
// stays there for the next; the one that saves rows is registered last. Failed results go through
// check(), which marks the run as failed, while a database that cannot be opened or filled aborts
// the process.
struct Library {
  // Declared before db, so it is destroyed after it: the database handle goes before the folder
  // that holds its file.
  test::TempFolder folder;
  std::unique_ptr<database::Database> db;

  explicit Library(int rows) {
    spdlog::set_level(spdlog::level::warn);
    const fs::path copy = folder.path() / "ferrowhistle.db";
    // Opening, index filling and the saving benchmark all change the file, so they work on this
    // copy and the cached one stays as it was generated.
    fs::copy_file(bench::cached_library(rows), copy);
    auto opened = storage::open_database(copy);
    if (!opened) std::abort();
    db = std::move(*opened);
    fill_indexes(rows);
  }

  // A library written before its search indexes existed gains them here, as the program's
  // background filling would, a slice at a time; what that cost is printed.
  void fill_indexes(int rows) {
    // Size of the database as pages times page size: 25,000 pages of 4,096 bytes make 102,400,000,
    // printed below as 102.4 MB.
    const auto bytes = [&] {
      return *database::query_int64(*db, "PRAGMA page_count") * *database::query_int64(*db, "PRAGMA page_size");
    };
    const std::int64_t before = bytes();
    const auto wall = std::chrono::steady_clock::now();
    // std::clock counts the processor time of the whole process, so this figure can exceed the
    // wall time when several threads work.
    const std::clock_t processor = std::clock();
    int slices = 0;
    // Each call does one slice and answers whether nothing is left. Answers of false, false, true
    // give two slices, as the call that ends the loop is not counted.
    while (true) {
      auto done = fill_search_indexes(*db, 2000);
      if (!done) std::abort();
      if (*done) break;
      ++slices;
    }
    // The first call already found the indexes complete, so there is no cost to report.
    if (slices == 0) return;
    std::fprintf(
        stderr,
        "filled the search indexes of %d rows in %d slices: %.2f s wall, %.2f processor-s; %.1f MB -> %.1f MB\n", rows,
        slices, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
        static_cast<double>(std::clock() - processor) / CLOCKS_PER_SEC, static_cast<double>(before) / 1e6,
        static_cast<double>(bytes()) / 1e6);
  }
};

// Returns the shared database for this row count, building it on the first call. The reference
// stays valid until the process ends, because the map holds pointers and no entry is removed.
database::Database& library(std::int64_t rows) {
  static std::map<std::int64_t, std::unique_ptr<Library>> made;
  // operator[] adds an empty pointer for a size not seen before, which the next line takes as the
  // sign to build it.
  auto& slot = made[rows];
  if (!slot) slot = std::make_unique<Library>(static_cast<int>(rows));
  return *slot->db;
}

// Reports a failed result to the benchmark library. It does not leave the caller's loop, so
// callers that look into the result must still test it themselves.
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
    // An error has no size to read, so it counts as 0. The value of the last iteration is the one
    // reported.
    found = results ? results->size() : 0;
    // Keeps the compiler from dropping the results as unused.
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = static_cast<double>(found);
}

// What the statistics view asks for when it shows today, and when it shows all time.
void BM_StatsViewToday(benchmark::State& state) {
  auto& db = library(state.range(0));
  // One iteration is all five requests in a row, so the reported time is their sum.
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
    // 36,500 is 100 times 365: taken as days, it reaches far beyond the nineteen years of the
    // larger library.
    check(state, get_daily_activity(db, 36500));
  }
}

// The days come from the BENCHMARK_CAPTURE line and the row count from range(0); std::nullopt asks
// for all time.
void BM_Dashboard(benchmark::State& state, std::optional<std::int32_t> days) {
  auto& db = library(state.range(0));
  for (auto _ : state) check(state, compute_dashboard_stats(db, days));
}

void BM_DailyActivityAllTime(benchmark::State& state) {
  auto& db = library(state.range(0));
  // The same request as the last one in BM_StatsViewAllTime, so its share of that total can be
  // read off.
  for (auto _ : state) check(state, get_daily_activity(db, 36500));
}

void BM_TopAppsAllTime(benchmark::State& state) {
  auto& db = library(state.range(0));
  // Also one of the three requests of BM_StatsViewAllTime, timed alone.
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
    // With std::nullopt there is no earlier page to continue from, so this is the first page.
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
  // Runs for pages 1 to 99, untimed, each call starting from the end of the one before; the first
  // starts with no end at all.
  for (int page = 1; page < 100; ++page) {
    auto rows = library_page(db, {}, end, 50);
    // back() needs at least one row, so a library too small to reach this page stops here.
    if (!rows || rows->empty()) std::abort();
    // The place is kept as time and id together, so rows with the same created_at can still be
    // told apart.
    end = PageEnd{rows->back().created_at, rows->back().id};
  }
  // end no longer changes, so every iteration reads the same page.
  for (auto _ : state) check(state, library_page(db, {}, end, 50));
}

// One dictation saved into the library, as save_transcription writes it: every trigger and index
// it keeps, and the commit.
void BM_SaveTranscription(benchmark::State& state) {
  auto& db = library(state.range(0));
  // Prepared once outside the loop; an iteration then covers only building the record and writing
  // it.
  auto upserter = TranscriptionUpserter::prepare(db);
  if (!upserter) std::abort();
  int saved = 0;
  for (auto _ : state) {
    database::TranscriptionRecord record;
    // The counter gives every save of one run its own id.
    record.id = "saved-" + std::to_string(saved++);
    record.text =
        "The policy holder reported water damage to the kitchen on Tuesday; the adjuster will inspect the roof and "
        "follow up with the broker about the deductible, coverage limit and renewal premium before the review.";
    record.source = "microphone";
    record.duration_ms = 12'000;
    record.audio_length_secs = 12.0;
    // Older than the nineteen years of generated rows, so saved rows sort behind them and stay out
    // of the newest pages and recent windows.
    record.created_at = "2001-01-01T00:00:00.000Z";
    record.updated_at = record.created_at;
    check(state, upserter->upsert(record));
  }
}

// Registers two runs per benchmark, one for each row count, shown as rows:100000 and rows:1000000
// in the names.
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
// "claim" without its first letter: the text sits inside a word, where a match on whole words or
// word beginnings would not find it.
BENCHMARK_CAPTURE(BM_LibrarySearchPage, inside_a_word, "laim")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, one_character, "q")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, two_characters, "Gr")->Apply(sizes);
BENCHMARK_CAPTURE(BM_LibrarySearchPage, two_rare_characters, "zq")->Apply(sizes);
// Eight words repeated 19 times, 968 characters. The literals join into one string, and the space
// ending each piece keeps the words apart.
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
// Unit comes after Apply because sizes() sets milliseconds; the later call wins.
BENCHMARK(BM_SaveTranscription)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ferrowhistle::library
