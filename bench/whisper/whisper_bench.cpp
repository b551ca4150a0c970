// One bare whisper_full_with_state pass over 30 seconds of audio with the tiny model: the
// baseline that the engine's own wrapper is measured against, so it loads and decodes with the
// engine's settings (its flash attention, the engine's whole-pass parameters).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "services/whisper/whisper_engine.h"
#include "tools/speech_samples.h"
#include "tools/whisper_support.h"

namespace ferrowhistle::test {
namespace {

constexpr double kClipSeconds = 30.0;
constexpr int kThreads = 4;

void BM_WhisperFullPass30s(benchmark::State& bench) {
  prepare_whisper();
  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = false;
  context_params.flash_attn = whisper::kFlashAttention;
  const WhisperContext ctx(whisper_init_from_file_with_params_no_state(FW_TINY_MODEL_PATH, context_params));
  const WhisperState state(ctx ? whisper_init_state(ctx.get()) : nullptr);
  if (!state) {
    bench.SkipWithError("the tiny model did not load");
    return;
  }
  // Synthetic voice keeps the input identical on every machine.
  const std::vector<float> samples = synthetic_speech(kClipSeconds);
  const whisper_full_params params = whisper::pass_parameters(whisper::PassSpec{}, kThreads, "en", nullptr);
  int segments = 0;
  for (auto _ : bench) {
    if (whisper_full_with_state(ctx.get(), state.get(), params, samples.data(), static_cast<int>(samples.size())) !=
        0) {
      bench.SkipWithError("whisper_full_with_state failed");
      return;
    }
    segments = whisper_full_n_segments_from_state(state.get());
    benchmark::DoNotOptimize(segments);
  }
  bench.counters["segments"] = segments;
  bench.counters["threads"] = kThreads;
}
BENCHMARK(BM_WhisperFullPass30s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ferrowhistle::test
