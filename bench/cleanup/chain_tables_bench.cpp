// The load of each table the clean-up chain's first take needs, in a fresh process as the
// program's start-up loading builds them, with the wall time beside the processor time of the
// loading thread. Run it on two cores that other work keeps busy to see what a first take on a
// busy machine waits for (see docs/benchmarks.md).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/first_names.h"
#include "services/cleanup/postprocess.h"
#include "services/cleanup/word_classes.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/retired_corrections.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/silence_phrases.h"
#include "services/storage/open_database.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/term_snap/term_snap_index.h"
#include "services/vocabulary/word_tests.h"
#include "support/temp_folder.h"
#include "util/text_case.h"

namespace {

using namespace ferrowhistle;
using Ms = std::chrono::duration<double, std::milli>;

// Runs each load step once in a forked child and reports its wall time, processor time and growth
// in resident memory. The child performs the steps in order and sends one block of figures back
// through a pipe; the parent turns them into counters. Order is part of the measurement: a step
// that needs a table an earlier step has built finds it ready and pays only for what it adds.
// Names and loads are matched by position alone, so the two lists must be changed together.
double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Seconds and nanoseconds become milliseconds: 1 s and 500,000,000 ns give 1000 + 500 = 1500.
  // The clock covers the calling thread only, so work done on another thread would show in the
  // wall time but not here.
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Resident memory of the process in KiB.
double resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  // The first two fields are the total and the resident size in pages. With 4096-byte pages, 2560
  // resident pages give 10240 KiB.
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

constexpr std::size_t kMaxSteps = 20;
// The child writes this struct to the pipe as raw bytes, so it may hold only plain values. A
// string or vector would arrive as pointers into the child's memory, which is why the arrays have
// a fixed size.
struct Figures {
  std::array<double, kMaxSteps> wall_ms{};
  std::array<double, kMaxSteps> cpu_ms{};
  std::array<double, kMaxSteps> resident_kib{};
  std::size_t steps = 0;
  bool ok = false;
};

const std::vector<const char*>& step_names() {
  static const std::vector<const char*> names{
      "english_words",   "drug_names",    "drug_names_by_length", "preloaded_terms",
      "specialty_words", "word_phonetic", "first_names",          "retired_pairs",
      "filters",         "case_tables",   "edition_terms",        "term_set",
      "corrections",     "term_index",    "word_classes",         "first_take"};
  return names;
}

Figures measure_in_child() {
  Figures figures;
  test::TempFolder folder;
  auto state = AppState::create();
  // The edition stays empty when its dictionary could not be set up; the steps still run, and the
  // edition_terms step then does nothing.
  std::optional<std::string> edition;
  if (!storage::LibraryOpener(state->db).ensure(folder.path())) return figures;
  if (auto checked = dictionary::ensure_edition_dictionary(state->db, std::nullopt, "bench")) edition = *checked;
  cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
  const vocabulary::WordLists& lists = vocabulary::embedded_word_lists();
  // The loads capture the locals above by reference and so may run only inside this function.
  const std::vector<std::function<void()>> loads{
      [&] { (void)vocabulary::is_english_word("claim"); },
      [&] { (void)lists.drug_names(); },
      [&] { (void)lists.drug_names_by_length(); },
      [&] { (void)caches.preloaded_terms.words(); },
      [&] { (void)lists.specialty_term_words(); },
      [&] { (void)term_snap::word_phonetic_index(); },
      [&] { (void)cleanup::is_first_name(""); },
      [&] {
        (void)dictionary::is_retired_pair("", "");
        (void)dictionary::retired_alternatives_of("");
      },
      [&] {
        (void)recognition_filters::silence_phrases();
        (void)recognition_filters::medical_repeat_fixes();
      },
      [&] { (void)text::lowercase_full("A"); },
      [&] {
        if (edition) {
          (void)dictionary::ensure_edition_dictionary(state->db, *edition, "bench", "");
          (void)caches.alternatives.of(*edition, "");
        }
      },
      [&] { (void)caches.term_set.load(state->db); },
      [&] {
        (void)cleanup::build_dictionary_corrections(caches, state->db, edition, "bench", caches.correction_sources());
      },
      [&] {
        // The load may yield no index, in which case the phonetic entries are not built.
        if (const auto index = caches.term_index.load(state->db, edition, caches.index_sources())) {
          (void)term_snap::term_phonetic_entries(*index);
        }
      },
      [&] {
        for (const char* word : {"water", "water_line", "long", "flooded", "again"}) (void)cleanup::word_classes(word);
      },
      [&] {
        (void)cleanup::postprocess_transcript(
            "the stain is circled with a red dot new line the water line break flooded the basement period", caches,
            state->db, edition, cleanup::PostprocessOptions{}, cleanup::kDictationRunLabel, true);
      },
  };
  for (std::size_t i = 0; i < loads.size() && i < kMaxSteps; ++i) {
    // Memory is read before the clocks start and again after they stop, so reading /proc is not
    // timed. The processor clock is read inside the wall interval at both ends.
    const double kib = resident_kib();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms();
    loads[i]();
    figures.cpu_ms[i] = thread_cpu_ms() - cpu;
    figures.wall_ms[i] = Ms(std::chrono::steady_clock::now() - start).count();
    // The difference may be negative when a step gives memory back, which a double can hold.
    figures.resident_kib[i] = resident_kib() - kib;
  }
  figures.steps = loads.size();
  figures.ok = true;
  return figures;
}

Figures in_fresh_process() {
  std::array<int, 2> ends{};
  Figures figures;
  if (::pipe(ends.data()) != 0) return figures;
  // The child inherits the parent's memory, so the parent must not touch any of the tables before
  // this point, or the child would find them already built.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The function's locals, the temporary folder among them, are destroyed on its return; the
    // _exit below runs no destructors.
    const Figures measured = measure_in_child();
    // On a 64-bit build the struct takes 3 x 160 + 16 = 496 bytes, little enough for a Linux pipe
    // to pass in one piece, so a single write and a single read suffice.
    const bool written = ::write(ends[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
    ::_exit(written ? 0 : 1);
  }
  ::close(ends[1]);
  if (child > 0) {
    // The parent has closed its own write end, so a child that dies early ends the read with a
    // short count instead of leaving it blocked. After a failed fork this branch is skipped and ok
    // keeps its initial false.
    if (::read(ends[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures.ok = false;
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  ::close(ends[0]);
  return figures;
}

// Each table's build in order, as the start-up loading and a first take meet them.
void BM_ChainTablesLoad(benchmark::State& state) {
  Figures figures;
  for (auto _ : state) figures = in_fresh_process();
  if (!figures.ok) {
    state.SkipWithError("the child process failed");
    return;
  }
  double wall = 0.0;
  double cpu = 0.0;
  for (std::size_t i = 0; i < figures.steps && i < step_names().size(); ++i) {
    const std::string name = step_names()[i];
    state.counters[name + "_ms"] = figures.wall_ms[i];
    state.counters[name + "_cpu_ms"] = figures.cpu_ms[i];
    state.counters[name + "_kib"] = figures.resident_kib[i];
    // The first take runs the whole chain over tables that are already built, so it is reported by
    // itself and left out of the sums.
    if (name != "first_take") {
      wall += figures.wall_ms[i];
      cpu += figures.cpu_ms[i];
    }
  }
  state.counters["all_tables_ms"] = wall;
  state.counters["all_tables_cpu_ms"] = cpu;
}
// The parent spends the run waiting for the child, so its own processor time would say little;
// real time is used instead.
BENCHMARK(BM_ChainTablesLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
