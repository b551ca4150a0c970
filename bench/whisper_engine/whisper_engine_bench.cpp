// One 30-second whole pass through the engine next to the bare library call with the same
// decoding parameters and samples: the difference is the engine's own cost (a decoding state per
// pass, reading the segments back, the text filters).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "services/recognition_filters/hallucination_filter.h"
#include "services/whisper/whisper_engine.h"
#include "services/whisper/whisper_library.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

constexpr double kClipSeconds = 30.0;
constexpr unsigned kThreads = 4;

const std::vector<float>& clip() {
  // Synthetic voice keeps the input identical on every machine.
  static const std::vector<float> samples = test::synthetic_speech(kClipSeconds);
  return samples;
}

void BM_EngineWholePass30s(benchmark::State& bench) {
  ::setenv(kDisableGpuVariable, "1", 1);
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  if (!loaded) {
    bench.SkipWithError(loaded.error().display().c_str());
    return;
  }
  WhisperEngine& engine = **loaded;
  engine.set_processor_count(kThreads);
  std::size_t chars = 0;
  for (auto _ : bench) {
    auto text = engine.transcribe(clip());
    if (!text) {
      bench.SkipWithError(text.error().c_str());
      return;
    }
    chars = text->size();
    benchmark::DoNotOptimize(chars);
  }
  bench.counters["chars"] = static_cast<double>(chars);
  bench.counters["threads"] = kThreads;
}
BENCHMARK(BM_EngineWholePass30s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The bare call on a context loaded like the engine's CPU one (flash attention as the engine sets it); with
// fresh_state the decoding state is made and freed per pass, as the engine does.
void bare_full_pass(benchmark::State& bench, bool fresh_state, bool flash_attention = kFlashAttention) {
  prepare_whisper_library();
  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = false;
  context_params.flash_attn = flash_attention;
  const ContextHandle context =
      adopt_context(whisper_init_from_file_with_params_no_state(FW_TINY_MODEL_PATH, context_params));
  StateHandle state(context ? whisper_init_state(context.get()) : nullptr);
  if (!state) {
    bench.SkipWithError("the tiny model did not load");
    return;
  }
  const whisper_full_params params = pass_parameters(PassSpec{}, kThreads, "en", nullptr);
  int segments = 0;
  for (auto _ : bench) {
    if (fresh_state) state.reset(whisper_init_state(context.get()));
    if (whisper_full_with_state(context.get(), state.get(), params, clip().data(), static_cast<int>(clip().size())) !=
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
void BM_BareFullPass30s(benchmark::State& bench) { bare_full_pass(bench, false); }
void BM_BareFullPassFreshState30s(benchmark::State& bench) { bare_full_pass(bench, true); }
BENCHMARK(BM_BareFullPass30s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareFullPassFreshState30s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The other flash attention setting than the engine's.
void BM_BareFullPassOtherFlashAttention30s(benchmark::State& bench) { bare_full_pass(bench, false, !kFlashAttention); }
BENCHMARK(BM_BareFullPassOtherFlashAttention30s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The text filter over what the pass above decodes, on its own.
void BM_FilterPassText(benchmark::State& bench) {
  ::setenv(kDisableGpuVariable, "1", 1);
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  if (!loaded) {
    bench.SkipWithError(loaded.error().display().c_str());
    return;
  }
  (*loaded)->set_processor_count(kThreads);
  auto segments = (*loaded)->run_pass(clip(), PassSpec{});
  if (!segments) {
    bench.SkipWithError(segments.error().display().c_str());
    return;
  }
  const std::string text = join_segment_texts(*segments);
  for (auto _ : bench) benchmark::DoNotOptimize(recognition_filters::filter_hallucinations(text, false, false));
  bench.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_FilterPassText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::whisper
