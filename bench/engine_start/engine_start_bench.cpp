// The engine's start and a short take, with the test model or, when FW_BENCH_MODEL names one, a
// generated model of a real model's size (compute does not depend on the weights' values):
// - the load with its warm-up, next to a warm-up that encodes a whole 30-second window as it used to;
// - a 5-second take's final pass with a fixed language and with "auto" (detected by the first pass
//   of the engine, which runs untimed for both).
// Run it with OMP_WAIT_POLICY=passive, as the program sets it for itself.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "services/whisper/whisper_engine.h"
#include "services/whisper/whisper_library.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

using Clock = std::chrono::steady_clock;

std::string model_path() {
  const char* chosen = std::getenv("FW_BENCH_MODEL");
  return chosen != nullptr && *chosen != '\0' ? chosen : FW_TINY_MODEL_PATH;
}

// The engine's and whisper.cpp's own lines only with FW_BENCH_LOG set (they time each stage).
void quiet_log() {
  if (std::getenv("FW_BENCH_LOG") == nullptr) spdlog::set_level(spdlog::level::warn);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_LoadWithWarmUp(benchmark::State& bench) {
  quiet_log();
  ::setenv(kDisableGpuVariable, "1", 1);
  const std::vector<float> silence(kSampleRate, 0.0f);
  double load_ms = 0, warm_up_ms = 0, full_window_ms = 0;
  for (auto _ : bench) {
    const auto start = Clock::now();
    auto loaded = load_whisper_engine(model_path(), std::nullopt);
    load_ms = ms_since(start);
    if (!loaded) {
      bench.SkipWithError(loaded.error().display().c_str());
      return;
    }
    bench.PauseTiming();
    const auto warm_up_start = Clock::now();
    if (!(*loaded)->warm_up_pass(silence)) bench.SkipWithError("the warm-up failed");
    warm_up_ms = ms_since(warm_up_start);

    // The warm-up as it was: the same pass over a whole window on a fresh state.
    whisper_context_params context_params = whisper_context_default_params();
    context_params.use_gpu = false;
    context_params.flash_attn = kFlashAttention;
    const ContextHandle context =
        adopt_context(whisper_init_from_file_with_params_no_state(model_path().c_str(), context_params));
    const auto full_start = Clock::now();
    const StateHandle state(context ? whisper_init_state(context.get()) : nullptr);
    const PassSpec spec{.threads = ThreadShare::Half, .single_segment = true, .warm_up = true};
    const whisper_full_params params =
        pass_parameters(spec, pass_thread_count(recognition_processor_count(), ThreadShare::Half), "en", nullptr);
    if (!state || whisper_full_with_state(context.get(), state.get(), params, silence.data(),
                                          static_cast<int>(silence.size())) != 0) {
      bench.SkipWithError("the full-window warm-up failed");
    }
    full_window_ms = ms_since(full_start);
    bench.ResumeTiming();
  }
  bench.counters["load_with_warm_up_ms"] = load_ms;
  bench.counters["warm_up_ms"] = warm_up_ms;
  bench.counters["full_window_warm_up_ms"] = full_window_ms;
}
BENCHMARK(BM_LoadWithWarmUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// range(0): 0 a fixed language ("en"), 1 "auto".
void BM_FiveSecondTake(benchmark::State& bench) {
  quiet_log();
  ::setenv(kDisableGpuVariable, "1", 1);
  auto loaded = load_whisper_engine(model_path(), std::nullopt);
  if (!loaded) {
    bench.SkipWithError(loaded.error().display().c_str());
    return;
  }
  WhisperEngine& engine = **loaded;
  engine.set_language(bench.range(0) == 0 ? "en" : "auto");
  const std::vector<float> take = test::synthetic_speech(5.0);
  const auto first_start = Clock::now();
  if (!engine.transcribe_take(take, nullptr, nullptr)) {
    bench.SkipWithError("the first pass failed");
    return;
  }
  bench.counters["first_pass_ms"] = ms_since(first_start);
  for (auto _ : bench) {
    auto text = engine.transcribe_take(take, nullptr, nullptr);
    if (!text) {
      bench.SkipWithError(text.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FiveSecondTake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace ferrowhistle::whisper
