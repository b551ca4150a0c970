// The clean-up chain's first take after start beside every later take. Each measurement runs in
// a forked child of a process that never ran the chain, so the lazily built tables (word lists,
// lexicons, name lists, edition tables, term index) are as a fresh start finds them. The child
// starts up as the program does (database, edition dictionary, background table loading), then
// times its first take and the takes after it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include "services/app_state/app_state.h"
#include "services/cleanup/chain_preload.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/postprocess.h"
#include "services/cleanup/spoken_punctuation.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/edition_terms.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"

namespace {

using namespace ferrowhistle;
using Ms = std::chrono::duration<double, std::milli>;

// Processor time of the calling thread, which runs the whole chain: on a busy machine it shows
// the work apart from the waiting.
double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string repeated(std::string_view block, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += block;
  return text;
}

// About 1,000 words with spoken commands.
const std::string kCommands = repeated(
    "dear john comma new line please cap smith review all caps urgent claim period "
    "the waiting period ended and email no space address new paragraph ",
    40);

// 10,000 words: fillers, self-corrections, acronyms, spoken marks and a letter's sign-off.
const std::string kTranscript =
    "Hi Anna,\n" +
    repeated(
        "um the insured reported water damage in the kitchen on Tuesday comma no wait Wednesday and "
        "uh the adjuster sent the pdf to the usa office period i think the dose is 5 mg wait no 10 mg period "
        "We met Monday period scratch that period basically the claim is open and you know pending review ",
        200) +
    "\nBest regards,\nMark Smith.";

struct Times {
  double first_ms = 0.0;
  double later_ms = 0.0;
  double startup_ms = 0.0;
  double first_cpu_ms = 0.0;
  double later_cpu_ms = 0.0;
};

template <class Take>
Times in_fresh_process(Take take, int later_takes) {
  std::array<int, 2> pipe_ends{};
  if (::pipe(pipe_ends.data()) != 0) return {-1, -1, -1, -1, -1};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    Times times;
    {
      test::TempFolder folder;
      auto state = AppState::create();
      const auto started = std::chrono::steady_clock::now();
      std::optional<std::string> edition;
      if (storage::LibraryOpener(state->db).ensure(folder.path())) {
        auto checked = dictionary::ensure_edition_dictionary(state->db, std::nullopt, "bench");
        if (checked) edition = *checked;
      }
      // The loading runs while the user speaks the first take; the take itself starts after it.
      cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
      cleanup::preload_chain_tables(caches, state->db, edition).wait();
      times.startup_ms = Ms(std::chrono::steady_clock::now() - started).count();
      auto start = std::chrono::steady_clock::now();
      double cpu_start = thread_cpu_ms();
      take(caches, state->db, edition);
      times.first_ms = Ms(std::chrono::steady_clock::now() - start).count();
      times.first_cpu_ms = thread_cpu_ms() - cpu_start;
      start = std::chrono::steady_clock::now();
      cpu_start = thread_cpu_ms();
      for (int i = 0; i < later_takes; ++i) take(caches, state->db, edition);
      times.later_ms = Ms(std::chrono::steady_clock::now() - start).count() / later_takes;
      times.later_cpu_ms = (thread_cpu_ms() - cpu_start) / later_takes;
    }
    const bool written = ::write(pipe_ends[1], &times, sizeof times) == static_cast<ssize_t>(sizeof times);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  Times times{-1, -1, -1, -1, -1};
  if (child > 0) {
    if (::read(pipe_ends[0], &times, sizeof times) != static_cast<ssize_t>(sizeof times)) times = {-1, -1, -1, -1, -1};
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  ::close(pipe_ends[0]);
  return times;
}

void report(benchmark::State& state, const Times& times, double goal_ms) {
  if (times.first_ms < 0) {
    state.SkipWithError("the child process failed");
    return;
  }
  state.counters["first_take_ms"] = times.first_ms;
  state.counters["later_take_ms"] = times.later_ms;
  state.counters["first_take_cpu_ms"] = times.first_cpu_ms;
  state.counters["later_take_cpu_ms"] = times.later_cpu_ms;
  state.counters["goal_first_ms"] = goal_ms;
  state.counters["startup_and_loading_ms"] = times.startup_ms;
}

void BM_FirstTakeSpokenPunctuation(benchmark::State& state) {
  Times times;
  for (auto _ : state) {
    times = in_fresh_process(
        [](cleanup::CleanupCaches&, const DatabaseSlot&, const std::optional<std::string>&) {
          benchmark::DoNotOptimize(cleanup::apply_spoken_punctuation(kCommands));
        },
        20);
  }
  report(state, times, 5.0);
}
BENCHMARK(BM_FirstTakeSpokenPunctuation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FirstTakeWholeChain10kWords(benchmark::State& state) {
  Times times;
  for (auto _ : state) {
    times = in_fresh_process(
        [](cleanup::CleanupCaches& caches, const DatabaseSlot& db, const std::optional<std::string>& edition) {
          benchmark::DoNotOptimize(cleanup::postprocess_transcript(
              kTranscript, caches, db, edition, cleanup::PostprocessOptions{}, cleanup::kDictationRunLabel, true));
        },
        5);
  }
  report(state, times, 50.0);
}
BENCHMARK(BM_FirstTakeWholeChain10kWords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
