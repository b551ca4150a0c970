// The post-stop pipeline of a 30-second window take with the tiny model: the time spent around
// the recognition call (what is left of the audio preparation, waiting for the engine, outcome
// checks, clean-up, history save and audit entry) next to the recognition call itself. The take
// was prepared while it was recorded, as a real take is, up to the stop's last 100 ms, and the
// takes come after the start-up loading of the clean-up chain's tables, as they do in the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "core/clock.h"
#include "platform/unavailable_desktop.h"
#include "services/app_state/app_state.h"
#include "services/audit/edition_state.h"
#include "services/cleanup/chain_preload.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/dictation/post_stop_pipeline.h"
#include "services/dictation/take_preparation_worker.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/edition_terms.h"
#include "services/engine/cancel_state.h"
#include "services/paste/paste_state.h"
#include "services/storage/open_database.h"
#include "services/whisper/gpu_probe.h"
#include "services/whisper/whisper_engine.h"
#include "support/platform/memory_shell.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::dictation {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kTakeSeconds = 30.0;
constexpr std::uint32_t kCaptureRate = 48000;

// The real engine, timing its recognition calls.
class TimedEngine final : public engine::SpeechEngine {
 public:
  explicit TimedEngine(std::unique_ptr<whisper::WhisperEngine> real) : real_(std::move(real)) {}
  // Sum of the time spent in the two timed calls. It is mutable because those calls are const, and
  // it has no lock, so they must not overlap. The benchmark takes the difference before and after
  // a take to get that take's share.
  mutable Steady::duration spent{};

  // The time is added whether the call succeeded or failed, since the result is passed on
  // unopened.
  engine::EngineResult<std::string> transcribe_with_progress(engine::Samples s,
                                                             const engine::ProgressReporter& r) const override {
    const auto start = Steady::now();
    auto text = real_->transcribe_with_progress(s, r);
    spent += Steady::now() - start;
    return text;
  }
  // Timed like the call above. The work prepared ahead is handed through unchanged, so the real
  // engine can use what the worker did during the recording.
  engine::EngineResult<std::string> transcribe_take(engine::Samples s, engine::TakeAhead* ahead,
                                                    const engine::ProgressReporter* r) const override {
    const auto start = Steady::now();
    auto text = real_->transcribe_take(s, ahead, r);
    spent += Steady::now() - start;
    return text;
  }
  // This call and the three after it are passed on without timing. If the pipeline used one of
  // them for recognition, its time would be counted as spent outside the engine.
  engine::EngineResult<std::string> transcribe(engine::Samples s) const override { return real_->transcribe(s); }
  engine::EngineResult<std::string> transcribe_with_context(engine::Samples s,
                                                            std::optional<std::string_view> p) const override {
    return real_->transcribe_with_context(s, p);
  }
  engine::EngineResult<std::vector<engine::TimedSegment>> transcribe_timestamped(engine::Samples s) const override {
    return real_->transcribe_timestamped(s);
  }
  engine::EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(engine::Samples s) const override {
    return real_->detect_speaker_turns(s);
  }
  void set_language(std::string value) override { real_->set_language(std::move(value)); }
  void set_prompt_terms(engine::PromptTerms terms) override { real_->set_prompt_terms(std::move(terms)); }
  void set_medical_fixes(bool on) override { real_->set_medical_fixes(on); }
  void set_speaker_count(std::optional<std::uint32_t> count) override { real_->set_speaker_count(count); }

 private:
  std::unique_ptr<whisper::WhisperEngine> real_;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  Steady::time_point steady_now() const override { return Steady::now(); }
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
  // The callback is dropped, so work the pipeline puts off until later never runs here and cannot
  // reach into the next take.
  void run_after(Duration, std::function<void()>) override {}
};

// 30 s of speech with pauses, as a 48 kHz capture (each 16 kHz sample three times).
std::vector<float> thirty_seconds_at_48k() {
  const auto sentence = test::speech_or_synthetic(
      "The adjuster inspected the roof on Tuesday and found hail damage on the north side.", 6.0);
  std::vector<float> take16;
  // Half a second of silence, put after each repetition of the sentence.
  const std::vector<float> pause(test::kSpeechSampleRate / 2, 0.0f);
  const auto target = static_cast<std::size_t>(kTakeSeconds * test::kSpeechSampleRate);
  // The loop adds whole sentences and pauses, so it usually runs past the target. The resize after
  // it cuts the take to exactly 30 seconds, which is 480,000 samples at 16 kHz.
  while (take16.size() < target) {
    take16.insert(take16.end(), sentence.begin(), sentence.end());
    take16.insert(take16.end(), pause.begin(), pause.end());
  }
  take16.resize(target);
  std::vector<float> take48;
  take48.reserve(take16.size() * 3);
  // Three copies of each sample give 1,440,000 samples, the same 30 seconds at 48 kHz.
  for (float s : take16) take48.insert(take48.end(), 3, s);
  return take48;
}

void BM_PostStopPipeline30sWindowTake(benchmark::State& bench) {
  // mkdtemp writes the name it chose over the X characters, so the pattern has to be a writable
  // array and not a string literal.
  char folder_pattern[] = "/tmp/fw-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folder_pattern);
  audit::EditionState editions;
  auto state = AppState::create();
  if (!storage::LibraryOpener(state->db).ensure(folder)) {
    bench.SkipWithError("no database");
    return;
  }
  const auto edition = dictionary::ensure_edition_dictionary(state->db, std::nullopt, "bench");
  cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
  // Waiting here keeps the building of the tables out of the first take. If the edition dictionary
  // could not be set up, the tables are loaded without an edition.
  cleanup::preload_chain_tables(caches, state->db, edition ? *edition : std::nullopt).wait();
  ::setenv(whisper::kDisableGpuVariable, "1", 1);
  // The variable that turns the GPU off is set before this call, so that it is in place when the
  // model loads.
  auto loaded = whisper::load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  if (!loaded) {
    bench.SkipWithError("the tiny model did not load");
    return;
  }
  (*loaded)->set_processor_count(4);
  // The engine is shared between the application state, through which the pipeline reaches it, and
  // this function, which reads its spent time.
  auto engine = std::make_shared<TimedEngine>(std::move(*loaded));
  *state->engine->lock() = engine;
  const std::vector<float> samples = thirty_seconds_at_48k();
  SteadyClock clock;
  // The progress events go to a shell no page reads, as with a hidden window.
  platform::MemoryShell shell;
  platform::UnavailableClipboard clipboard;
  paste::PasteState paste;
  engine::CancelState cancels;
  const PostStopPipeline pipeline(shell, clipboard, paste, caches, editions, cancels, clock, recognition_limits_now);

  using Ms = std::chrono::duration<double, std::milli>;
  Steady::duration total{};
  double worst_outside_ms = 0.0;
  std::int64_t runs = 0;
  // Starts the sum at zero, so that engine_ms covers the measured takes only.
  engine->spent = {};
  // 48,000 / 10 = 4,800 samples, or 100 ms.
  constexpr std::size_t kStopTail = kCaptureRate / 10;  // what the worker has not seen at the stop
  for (auto _ : bench) {
    // The take as recorded: the worker prepares it while it is spoken.
    bench.PauseTiming();
    // Every take gets a new buffer and a new worker, because the run below empties the one and
    // hands over the other. The buffer starts with 1,435,200 samples, all but the tail.
    auto buffer = std::make_shared<Guarded<std::vector<float>>>(samples.begin(), samples.end() - kStopTail);
    auto worker = std::make_shared<TakePreparationWorker>(buffer, kCaptureRate, true);
    // The worker must have read everything so far before the tail is added. Otherwise the amount
    // left to prepare at the stop would differ from take to take.
    worker->wait_until_read(samples.size() - kStopTail);
    {
      // The block limits how long the lock is held. The buffer is locked again below, when the
      // samples are taken out.
      auto held = buffer->lock();
      held->insert(held->end(), samples.end() - kStopTail, samples.end());
    }
    bench.ResumeTiming();
    PostStopTake take;
    // Moves the samples out without copying them and leaves an empty vector in the buffer, which
    // the worker was given too.
    take.samples = std::exchange(*buffer->lock(), {});
    take.preparation = std::move(worker);
    take.sample_rate = kCaptureRate;
    take.duration_secs = kTakeSeconds;
    take.stop_started = Steady::now();
    take.engine = state->engine;
    take.finalizer_engine = state->finalizer_engine;
    take.diarization_engine = state->diarization_engine;
    take.db = state->db;
    take.edition = edition ? *edition : std::nullopt;
    // The engine's sum keeps growing over the takes, so its value before the run is needed to find
    // this take's part.
    const auto engine_before = engine->spent;
    const auto start = Steady::now();
    auto result = pipeline.run(take);
    const auto took = Steady::now() - start;
    total += took;
    // A take of 900 ms with 880 ms in the engine counts as 20 ms outside it. The largest such
    // value is kept, because an average can hide one slow take.
    worst_outside_ms = std::max(worst_outside_ms, Ms(took - (engine->spent - engine_before)).count());
    ++runs;
    benchmark::DoNotOptimize(result);
  }
  // The averages come from the function's own clock readings around pipeline.run, so filling in
  // the take is not part of them. The fixed five iterations keep runs above zero.
  const double total_ms = Ms(total).count() / static_cast<double>(runs);
  const double engine_ms = Ms(engine->spent).count() / static_cast<double>(runs);
  bench.counters["engine_ms"] = engine_ms;
  bench.counters["outside_engine_ms"] = total_ms - engine_ms;
  bench.counters["worst_take_outside_engine_ms"] = worst_outside_ms;
  // The share is relative to the engine time, not to the total: 20 ms outside and 980 ms inside
  // give about 2.04 percent.
  bench.counters["outside_engine_pct"] = 100.0 * (total_ms - engine_ms) / engine_ms;
  // The goal is only reported beside the measured value. Missing it does not fail the benchmark.
  bench.counters["goal_outside_engine_ms"] = 30.0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PostStopPipeline30sWindowTake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace ferrowhistle::dictation
