// A dictation take's recognition. While the take records, each of its windows that is complete
// (the take's preparation cuts them as the recognition after the stop will) is recognised on the
// engine's thread in turn, primed as that recognition would prime it; the stop then takes every
// window whose samples are still the same and recognises only the rest. The audio after the last
// whole window, which is all of a take within one window, has its encoder sized to it on the CPU
// (encoder_window.h).
#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_filter.h"
#include "services/whisper/chunked_recognition.h"
#include "services/whisper/encoder_window.h"
#include "services/whisper/prompt_budget.h"
#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;
using engine::RecognisedWindow;

double take_seconds(std::size_t samples) { return static_cast<double>(samples) / kSampleRate; }

// The text of the latest window before `index` that had any, as the recognition after the stop
// primes window `index` with.
std::optional<std::string> text_before(const std::vector<RecognisedWindow>& windows, std::size_t index) {
  for (std::size_t k = std::min(index, windows.size()); k > 0; --k) {
    if (!windows[k - 1].text.empty()) return windows[k - 1].text;
  }
  return std::nullopt;
}

}  // namespace

void WhisperEngine::recognise_window_ahead(std::shared_ptr<engine::TakeAhead> take, std::size_t index,
                                           std::vector<float> window) const {
  if (!take || window.empty() || take->dropped()) return;
  const engine::AheadKey key = ahead_key();
  // The pass the recognition after the stop runs on this window, with all its threads: the
  // library's sums come out differently on another number of threads.
  PreparedPass prepared = prepare_pass(beam_window_spec(std::nullopt));
  const bool medical_fixes = medical_fixes_;
  kWhisperLog.info("Window {} of the take handed in while it records ({:.1f}s)", index + 1,
                   take_seconds(window.size()));
  recognition_->run_later([this, take = std::move(take), index, window = std::move(window), key,
                           prepared = std::move(prepared), medical_fixes]() mutable {
    const std::function<bool()> abandoned = [this, &take, key] {
      return closing_.load() || take->dropped() || settings_generation_.load() != key.settings;
    };
    if (abandoned() || !take->wants_window(key, index)) {
      kWhisperLog.info("Window {} of the take dropped: the take, the setting or an earlier window is gone", index + 1);
      take->close_windows();
      return;
    }
    const std::vector<RecognisedWindow> before = take->windows(key);
    prepared.prompt.tail = prompt_tail_text(text_before(before, index), kChunkPromptTail);
    RecordingLanguage language(*take, key);
    auto segments = execute_pass(window, prepared, language, &abandoned);
    if (!segments) {
      kWhisperLog.info("Window {} of the take was not recognised while it records ({}); the stop recognises it",
                       index + 1, segments.error().display());
      take->close_windows();
      return;
    }
    std::string text = recognition_filters::filter_hallucinations(join_segment_texts(*segments), true, medical_fixes);
    kWhisperLog.info("Window {} of the take recognised while it records: {} chars, {} segments", index + 1, text.size(),
                     segments->size());
    auto times = word_times_of(text, *segments);
    take->keep_window(key, RecognisedWindow{.index = index,
                                            .samples = window.size(),
                                            .digest = engine::window_digest(window),
                                            .text = std::move(text),
                                            .word_times = std::move(times)});
  });
}

engine::EngineResult<std::string> WhisperEngine::transcribe_take(Samples samples, engine::TakeAhead* ahead,
                                                                 const engine::ProgressReporter* progress) const {
  if (samples.empty()) return std::string();
  const engine::AheadKey key = ahead_key();
  RecordingLanguage language = ahead != nullptr ? RecordingLanguage(*ahead, key) : RecordingLanguage();
  // Asked on the engine's thread: the take's windows still waiting there are recognised first.
  const std::vector<RecognisedWindow> recognised =
      ahead != nullptr ? recognition_->run([&] { return ahead->windows(key); }) : std::vector<RecognisedWindow>{};
  // The take's last window (all of a take within one window) is encoded at its own length; the
  // windows before it are whole ones.
  const WindowTextPass pass = [&](Samples window, std::optional<std::string_view> previous_text,
                                  bool window_continues) {
    const int positions =
        window_continues ? 0 : take_audio_ctx(window.size(), whisper_n_audio_ctx(context_.get()), on_gpu_);
    if (positions > 0) {
      kWhisperLog.info("Encoder sized to the take{}: {} positions for {:.1f}s",
                       window.size() == samples.size() ? "" : "'s last window", positions, take_seconds(window.size()));
    }
    return transcribe_chunk_beam(window, previous_text, window_continues, language, positions);
  };
  return engine::with_display_error(progress != nullptr ? recognise_with_progress(samples, pass, *progress, recognised)
                                                        : recognise_final(samples, pass, recognised));
}

}  // namespace ferrowhistle::whisper
