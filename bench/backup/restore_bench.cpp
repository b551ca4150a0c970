// Restoring a backup of 10,000 and 100,000 transcriptions into an empty library: reading, opening
// and merging the whole file. The merge should grow with the number of records, not faster.
// BM_QuestionThenRestore is what the user's import does: the file opened and summed up for the
// question, then the restore once confirmed; besides the time it reports, in MiB over the resident
// memory before the question, each step's peak and what stays resident while the question waits.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "services/app_state/app_state.h"
#include "services/backup/backup_runs.h"
#include "services/backup/restore.h"
#include "services/library/history.h"
#include "services/storage/open_database.h"
#include "support/manual_clock.h"
#include "support/peak_memory.h"
#include "support/platform/memory_secret_store.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;

// Times restoring a generated backup into an empty database, once as a bare restore and once as a
// preview followed by the restore. A Fixture fills a source database, backs it up and keeps the
// path of the resulting file; each iteration then opens a new target database in the same
// temporary folder and reads that one file. Backup and restore share the same places and secret
// store, so the fixture has to live as long as the runs that use it. A failed database, backup or
// restore call aborts the process, so no figure comes from half a run.
std::unique_ptr<AppState> open_state(const fs::path& file) {
  auto opened = storage::open_database(file);
  if (!opened) std::abort();
  auto state = AppState::create();
  state->db->set(std::shared_ptr<database::Database>(std::move(*opened)));
  return state;
}

// VmRSS of /proc/self/status in bytes.
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmRSS:")) continue;
    // The six characters of the label are cut off; the extraction then skips the blanks and stops
    // before the unit. "VmRSS:   123456 kB" gives 123456, returned as 126418944 bytes.
    std::istringstream fields(line.substr(6));
    std::uint64_t kilobytes = 0;
    fields >> kilobytes;
    return kilobytes * 1024;
  }
  // Zero stands for a file or line that could not be read; the caller then reports 0 MiB held.
  return 0;
}

constexpr double kMiB = 1024.0 * 1024.0;

struct Fixture {
  test::TempFolder folder;
  platform::MemorySecretStore secrets;
  platform::MemoryShell shell;
  testing::ManualClock clock;
  BackupControl control;
  BackupPlaces places{.control = control};
  fs::path file;

  explicit Fixture(int rows) {
    // This points at a member of the same object, so a copied or moved Fixture would still refer
    // to the old one's store.
    places.secrets = &secrets;
    places.home = folder.path() / "home";
    places.app_data_folder = folder.path() / "data";
    places.key_lock_file = folder.path() / "key.lock";
    places.application_id = "com.ferrowhistle.insurance";
    fs::create_directories(*places.home);
    auto source = open_state(folder.path() / "source.db");
    {
      // The inner block gives the lock back before create_backup is handed the same slot.
      auto db = source->db->lock();
      // One transaction spans all the rows, so they are committed together at the end.
      if (!(*db)->execute("BEGIN")) std::abort();
      for (int i = 0; i < rows; ++i) {
        // The minute runs from 10 to 59 and so has two digits without padding: row 0 gets 10, row
        // 49 gets 59, row 50 gets 10 again. Times therefore repeat, and rows differ by their id
        // and the number at the end of the text.
        const std::string minute = std::to_string(10 + i % 50);
        database::TranscriptionRecord record{
            "row-" + std::to_string(i),
            "the adjuster will inspect the roof and the water damage in the kitchen " + std::to_string(i),
            "microphone",
            4000,
            4.0,
            "2025-03-01T10:" + minute + ":00+00:00",
            "2025-03-01T10:" + minute + ":00+00:00",
            false,
            {"claims"},
            "Mail"};
        if (!library::upsert_transcription(**db, record)) std::abort();
      }
      if (!(*db)->execute("COMMIT")) std::abort();
    }
    if (!create_backup(source->db, places)) std::abort();
    // The loop keeps the last entry listed, and directory order is unspecified, so it relies on
    // the backup folder holding a single file.
    for (const auto& entry : fs::directory_iterator(*places.home / "Ferrowhistle")) file = entry.path();
  }
};

void BM_Restore(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  Fixture fixture(static_cast<int>(state.range(0)));
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The running number gives each iteration its own file, target0.db, then target1.db, so a
    // restore does not merge into rows an earlier one left behind.
    auto target = open_state(fixture.folder.path() / ("target" + std::to_string(run++) + ".db"));
    state.ResumeTiming();
    auto restored = restore_backup(target->db, target->engine, fixture.shell, fixture.places, fixture.file,
                                   std::nullopt, MachineKeyFiles::AskFirst);
    if (!restored) std::abort();
    benchmark::DoNotOptimize(restored);
  }
}
// The sizes are ten times apart, so a merge that grows with the rows takes about ten times as long
// for the second.
BENCHMARK(BM_Restore)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QuestionThenRestore(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  Fixture fixture(static_cast<int>(state.range(0)));
  int run = 0;
  // Peaks over the resident memory before the question.
  std::uint64_t question_peak = 0;
  std::uint64_t restore_peak = 0;
  std::uint64_t held = 0;
  double question_ms = 0;
  double restore_ms = 0;
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto target = open_state(fixture.folder.path() / ("question" + std::to_string(run++) + ".db"));
    // The peak read straight after a reset serves as the base. Without the reset, the peak reached
    // while building the fixture would hide what the question adds.
    test::reset_peak_memory();
    const std::uint64_t base = test::peak_memory_bytes();
    state.ResumeTiming();
    const auto asked_at = std::chrono::steady_clock::now();
    auto preview = preview_backup(target->db, fixture.places, fixture.clock, fixture.file, std::nullopt,
                                  MachineKeyFiles::AskFirst);
    if (!preview) std::abort();
    question_ms = since(asked_at);
    state.PauseTiming();
    // There was no reset since the base was read, so the peak cannot have dropped below it and the
    // unsigned subtraction does not wrap.
    question_peak = test::peak_memory_bytes() - base;
    // The preview is still in scope here, so whatever it holds is counted. Resident memory can
    // fall below the base, and the test turns that into 0 instead of a huge unsigned number.
    held = resident_bytes() > base ? resident_bytes() - base : 0;
    test::reset_peak_memory();
    state.ResumeTiming();
    const auto confirmed_at = std::chrono::steady_clock::now();
    auto restored = restore_backup(target->db, target->engine, fixture.shell, fixture.places, fixture.file,
                                   std::nullopt, MachineKeyFiles::AskFirst);
    if (!restored) std::abort();
    restore_ms = since(confirmed_at);
    state.PauseTiming();
    const std::uint64_t peak = test::peak_memory_bytes();
    // The second reset lets the peak start again from the current memory, which may be lower than
    // the base, hence the guard that the question's peak does without.
    restore_peak = peak > base ? peak - base : 0;
    state.ResumeTiming();
  }
  // The figures are assigned, not summed, so they are those of the last iteration; the
  // registration below asks for just one.
  state.counters["question_ms"] = question_ms;
  state.counters["restore_ms"] = restore_ms;
  state.counters["question_peak_MiB"] = static_cast<double>(question_peak) / kMiB;
  state.counters["held_while_asking_MiB"] = static_cast<double>(held) / kMiB;
  state.counters["restore_peak_MiB"] = static_cast<double>(restore_peak) / kMiB;
}
BENCHMARK(BM_QuestionThenRestore)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::backup
