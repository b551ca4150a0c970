// A day of imports in one process: 500 imports of a short spoken WAV through the whole import job
// with the real whisper.cpp, each started on the task runtime's blocking pool as the program
// starts them. Prints the process's threads and resident memory every 50 imports; both should
// stay flat (within 10 %) from the 10th import on. FW_SOAK_IMPORTS changes the count. Run it with
// OMP_WAIT_POLICY=passive, as the program sets it for itself.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/task_runtime.h"
#include "platform/unavailable_desktop.h"
#include "services/app_state/app_state.h"
#include "services/audit/edition_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/dictation/file_import_job.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/edition_terms.h"
#include "services/engine/cancel_state.h"
#include "services/storage/open_database.h"
#include "services/whisper/whisper_engine.h"
#include "support/platform/memory_shell.h"
#include "tools/run_quietly.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;

// The program's own pool sizes.
constexpr unsigned kBlockingThreads = 32;

long status_kb(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  return 0;
}

int import_count() {
  const char* text = std::getenv("FW_SOAK_IMPORTS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 500;
}

void BM_ImportSoak(benchmark::State& bench) {
  spdlog::set_level(spdlog::level::warn);  // a line per import step would drown the table
  char pattern[] = "/tmp/fw-soak-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  const fs::path wav = folder / "sentence.wav";
  test::run_quietly({"espeak-ng", "-w", wav.string(), "Please note the claim number and the date of the accident."});
  if (!fs::exists(wav)) {
    bench.SkipWithError("espeak-ng failed");
    return;
  }
  auto state = AppState::create();
  std::optional<std::string> edition;
  if (storage::LibraryOpener(state->db).ensure(folder / "db")) {
    if (auto checked = dictionary::ensure_edition_dictionary(state->db, std::nullopt, "bench")) edition = *checked;
  }
  ::setenv(whisper::kDisableGpuVariable, "1", 1);
  auto loaded = whisper::load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  if (!loaded) {
    bench.SkipWithError("the tiny model did not load");
    return;
  }
  *state->engine->lock() = std::shared_ptr<engine::SpeechEngine>(std::move(*loaded));

  cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
  platform::MemoryShell shell;
  audit::EditionState editions;
  engine::CancelState cancels;
  TaskRuntime runtime(std::max(2U, std::thread::hardware_concurrency()), kBlockingThreads);

  FileImportJob job;
  job.path = wav.string();
  job.edition = edition;
  job.engine = state->engine;
  job.diarization_engine = state->diarization_engine;
  job.db = state->db;
  job.save = false;

  platform::UnavailableClipboard clipboard;
  const FileImport import(shell, cancels, clipboard, editions, caches);

  const int imports = import_count();
  long threads_at_10 = 0, rss_at_10 = 0, threads_max = 0, rss_max = 0, threads_last = 0, rss_last = 0;
  std::printf("%8s %8s %10s\n", "import", "threads", "rss_mib");
  for (auto _ : bench) {
    for (int i = 1; i <= imports; ++i) {
      auto outcome = runtime
                         .run_blocking([&] {
                           shell.clear_records();
                           cancels.begin_file_import();
                           auto result = import.run(job);
                           cancels.end_file_import();
                           return result.has_value();
                         })
                         .get();
      if (!outcome) {
        bench.SkipWithError("an import failed");
        break;
      }
      const long threads = status_kb("Threads"), rss = status_kb("VmRSS");
      if (i == 10) threads_at_10 = threads, rss_at_10 = rss;
      if (i >= 10) threads_max = std::max(threads_max, threads), rss_max = std::max(rss_max, rss);
      threads_last = threads, rss_last = rss;
      if (i == 1 || i == 10 || i % 50 == 0)
        std::printf("%8d %8ld %10.1f\n", i, threads, static_cast<double>(rss) / 1024);
      std::fflush(stdout);
    }
  }
  runtime.stop();
  fs::remove_all(folder);
  if (threads_at_10 > 0) {
    // The last import against the 10th, and the highest value between them.
    bench.counters["threads_growth"] = static_cast<double>(threads_last) / static_cast<double>(threads_at_10);
    bench.counters["rss_growth"] = static_cast<double>(rss_last) / static_cast<double>(rss_at_10);
    bench.counters["threads_peak"] = static_cast<double>(threads_max) / static_cast<double>(threads_at_10);
    bench.counters["rss_peak"] = static_cast<double>(rss_max) / static_cast<double>(rss_at_10);
    bench.counters["goal"] = 1.1;
  }
}
BENCHMARK(BM_ImportSoak)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace ferrowhistle::dictation
