// A long audio file through the whole import job: the peak memory the import adds over what the
// process held before (VmHWM, reset before each run), against 1.5 x the file's 16 kHz float
// samples. With an engine that recognises nothing the figure is decoding, preparation, clean-up
// and saving alone; with the tiny model it includes whisper.cpp's own buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
#include "support/stub_speech_engine.h"
#include "tools/run_quietly.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;

// One of the kB figures of /proc/self/status ("VmHWM", "VmRSS").
double status_mb(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
  }
  return 0.0;
}

// Starts a new peak from the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A spoken sentence repeated to `minutes` at `rate`, 16-bit mono, made once per run.
fs::path long_file(const fs::path& folder, int minutes, int rate) {
  const fs::path out = folder / ("long-" + std::to_string(minutes) + "-" + std::to_string(rate) + ".wav");
  if (fs::exists(out)) return out;
  const fs::path sentence = folder / "sentence.wav";
  if (!fs::exists(sentence)) {
    test::run_quietly({"espeak-ng", "-w", sentence.string(),
                       "The adjuster inspected the roof on Tuesday and found hail damage on the north side."});
  }
  // The sentence is about five seconds; repeated to fill the length.
  test::run_quietly({"sox", sentence.string(), "-r", std::to_string(rate), "-c", "1", "-b", "16", out.string(),
                     "repeat", std::to_string(minutes * 12), "trim", "0", std::to_string(minutes * 60)});
  return out;
}

struct Fixture {
  fs::path folder;
  std::unique_ptr<AppState> state = AppState::create();
  std::optional<std::string> edition;
  cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
  platform::MemoryShell shell;
  audit::EditionState editions;
  engine::CancelState cancels;

  Fixture() {
    char pattern[] = "/tmp/fw-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    if (storage::LibraryOpener(state->db).ensure(folder / "db")) {
      auto checked = dictionary::ensure_edition_dictionary(state->db, std::nullopt, "bench");
      if (checked) edition = *checked;
    }
  }
  ~Fixture() { fs::remove_all(folder); }
};

void run_import(benchmark::State& bench, Fixture& fixture, int minutes, int rate) {
  const fs::path file = long_file(fixture.folder, minutes, rate);
  if (!fs::exists(file)) {
    bench.SkipWithError("espeak-ng or sox failed");
    return;
  }
  const double samples_mb = minutes * 60.0 * 16000.0 * sizeof(float) / (1024.0 * 1024.0);
  FileImportJob job;
  job.path = file.string();
  job.edition = fixture.edition;
  job.engine = fixture.state->engine;
  job.diarization_engine = fixture.state->diarization_engine;
  job.db = fixture.state->db;
  job.save = false;
  platform::UnavailableClipboard clipboard;
  const FileImport import(fixture.shell, fixture.cancels, clipboard, fixture.editions, fixture.caches);
  double growth = 0.0;
  for (auto _ : bench) {
    fixture.shell.clear_records();
    fixture.cancels.begin_file_import();
    reset_peak();
    const double before = status_mb("VmRSS");
    auto result = import.run(job);
    growth = status_mb("VmHWM") - before;
    fixture.cancels.end_file_import();
    if (!result) {
      bench.SkipWithError(result.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  bench.counters["samples_16k_mb"] = samples_mb;
  bench.counters["peak_growth_mb"] = growth;
  bench.counters["peak_over_samples"] = growth / samples_mb;
  bench.counters["goal"] = 1.5;
}

// Decoding, conversion to 16 kHz, clean-up and the audit entry; recognition answers at once.
void BM_ImportWithoutRecognition(benchmark::State& bench) {
  Fixture fixture;
  *fixture.state->engine->lock() = std::make_shared<testing::StubSpeechEngine>();
  run_import(bench, fixture, static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
}
BENCHMARK(BM_ImportWithoutRecognition)
    ->Args({30, 16000})
    ->Args({30, 44100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The whole import with the real whisper.cpp and the tiny model. whisper.cpp's own buffers are a
// fixed cost, so the shorter file shows them and the thirty-minute one the goal.
void BM_ImportWithTinyModel(benchmark::State& bench) {
  Fixture fixture;
  ::setenv(whisper::kDisableGpuVariable, "1", 1);
  auto loaded = whisper::load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  if (!loaded) {
    bench.SkipWithError("the tiny model did not load");
    return;
  }
  (*loaded)->set_processor_count(4);
  *fixture.state->engine->lock() = std::shared_ptr<engine::SpeechEngine>(std::move(*loaded));
  run_import(bench, fixture, static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
}
BENCHMARK(BM_ImportWithTinyModel)
    ->Args({5, 16000})
    ->Args({30, 16000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace ferrowhistle::dictation
