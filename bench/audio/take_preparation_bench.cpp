// Preparing a 60-second 48 kHz take for recognition, step by step and as a whole.
// The "ms_per_audio_s" counter is the processing time per second of audio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include <spdlog/spdlog.h>

#include "services/audio/denoise.h"
#include "services/audio/resample.h"
#include "services/audio/take_preparation.h"

namespace {

using namespace ferrowhistle::audio;

constexpr double kTakeSeconds = 60.0;

// Voiced bursts (a few harmonics of a wandering pitch, syllable-rate envelope) separated by
// pauses, over a low noise floor: the detector and suppressor have real work on both parts.
std::vector<float> synthetic_take(int rate) {
  const auto n = static_cast<std::size_t>(kTakeSeconds * rate);
  std::vector<float> out(n);
  std::mt19937 random(42);
  std::normal_distribution<float> noise(0.0f, 0.003f);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const bool talking = std::fmod(t, 4.0) < 2.8;
    const double envelope = talking ? 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * 4.0 * t)) : 0.0;
    const double pitch = 120.0 + 30.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
    phase += 2.0 * std::numbers::pi * pitch / rate;
    double voice = 0.0;
    for (int h = 1; h <= 8; ++h) voice += std::sin(h * phase) / h;
    out[i] = static_cast<float>(0.15 * envelope * voice) + noise(random);
  }
  return out;
}

const std::vector<float>& take_48k() {
  static const std::vector<float> take = synthetic_take(48000);
  return take;
}

const std::vector<float>& take_16k() {
  static const std::vector<float> take = highpass_and_normalize(*resample_to_16k(take_48k(), 48000));
  return take;
}

// Runs `step` once per iteration and reports its mean wall time per second of audio. The takes
// are made first, so no iteration pays for building its input.
template <class Step>
void run(benchmark::State& state, Step step) {
  spdlog::set_level(spdlog::level::warn);
  take_16k();  // builds the 48 kHz take too
  double total_ms = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(step());
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_audio_s"] = benchmark::Counter(total_ms / kTakeSeconds, benchmark::Counter::kAvgIterations);
}

void BM_Denoise48k(benchmark::State& state) {
  run(state, [] { return denoise_48k(take_48k()); });
}
BENCHMARK(BM_Denoise48k)->Unit(benchmark::kMillisecond);

void BM_ResampleTo16k(benchmark::State& state) {
  run(state, [] { return resample_to_16k(take_48k(), 48000); });
}
BENCHMARK(BM_ResampleTo16k)->Unit(benchmark::kMillisecond);

void BM_HighpassAndNormalize(benchmark::State& state) {
  run(state, [] { return highpass_and_normalize(take_16k()); });
}
BENCHMARK(BM_HighpassAndNormalize)->Unit(benchmark::kMillisecond);

void BM_TrimSilenceVad(benchmark::State& state) {
  run(state, [] { return trim_silence_vad(take_16k()); });
}
BENCHMARK(BM_TrimSilenceVad)->Unit(benchmark::kMillisecond);

// All of it happens after the stop; the goal is what may be left for then.
void BM_PreprocessTake(benchmark::State& state) {
  const bool denoise = state.range(0) != 0;
  run(state, [denoise] { return preprocess_take_audio(take_48k(), 48000, denoise); });
  state.counters["goal_after_stop_ms_per_audio_s"] = 1.0;
}
BENCHMARK(BM_PreprocessTake)->ArgName("denoise")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// What is left for after the stop when the take was prepared while it was recorded: the last
// 100 ms (the stop's tail), the suppressor's and resampler's last frames, the high-pass with
// normalisation and the trim.
void BM_PreparationAfterTheStop(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const std::span<const float> take(take_48k());
  const std::size_t tail = 4800;
  double total_ms = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    StreamedTakePreparation preparation(48000, true);
    (void)preparation.push(take.first(take.size() - tail));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    (void)preparation.push(take.last(tail));
    benchmark::DoNotOptimize(preparation.finish());
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_audio_s"] = benchmark::Counter(total_ms / kTakeSeconds, benchmark::Counter::kAvgIterations);
  state.counters["goal_after_stop_ms_per_audio_s"] = 1.0;
}
BENCHMARK(BM_PreparationAfterTheStop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
