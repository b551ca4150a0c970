// The language for "auto", found without an encoder pass over a whole window. whisper.cpp's own
// detection (a pass given the language "auto") encodes the full 30-second window once more before
// the pass encodes it again, and a pass cannot reuse an encoder output: a take's text waited about
// 1.6 times as long. Here the encoder runs over the first seconds of speech only, a tenth of a
// window. whisper.cpp sizes a detection's encoder by the context its state was last given, so a
// pass that ends before its first window sets that context and the spectrogram, and the detection
// then reads the language from just those positions.
#include "services/engine/engine_log.h"
#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;

// whisper.cpp leaves the last 100 ms of a pass unread, so a pass this long encodes nothing.
constexpr int kPassWithoutWindowMs = 100;

}  // namespace

std::optional<std::string> WhisperEngine::detect_language(whisper_state* state, Samples speech, int threads,
                                                          std::uint64_t generation) const {
  const Samples heard = speech.first(std::min(speech.size(), kLanguageSpeechSamples));
  if (heard.empty()) return std::nullopt;
  whisper_context* context = context_.get();
  whisper_full_params params = pass_parameters({}, threads, "en", nullptr);
  // Just the positions the heard speech fills, never the whole window.
  params.audio_ctx = filled_audio_ctx(heard.size(), whisper_n_audio_ctx(context));
  params.duration_ms = kPassWithoutWindowMs;
  if (const int code = whisper_full_with_state(context, state, params, heard.data(), static_cast<int>(heard.size()));
      code != 0) {
    kWhisperLog.warn("Language detection could not start: {}", whisper_failure_text(code));
    return std::nullopt;
  }
  const int id = whisper_lang_auto_detect_with_state(context, state, 0, threads, nullptr);
  const char* found = id >= 0 ? whisper_lang_str(id) : nullptr;
  if (found == nullptr) {
    kWhisperLog.warn("Language detection failed ({}); the pass detects it itself", id);
    return std::nullopt;
  }
  detected_language_ = DetectedLanguage{generation, found};
  found_under_.store(generation + 1);
  kWhisperLog.info("Detected language: {} (in {:.1f}s of speech)", found,
                   static_cast<double>(heard.size()) / kSampleRate);
  return std::string(found);
}

bool WhisperEngine::language_pending() const {
  return pass_language(multilingual(), language_) == "auto" && found_under_.load() != language_generation_.load() + 1;
}

void WhisperEngine::detect_language_ahead(std::vector<float> speech, std::function<bool()> wanted) const {
  if (speech.empty() || !language_pending()) return;
  const std::uint64_t generation = language_generation_.load();
  // One processor stays free for the recording and the desktop.
  const int threads = pass_thread_count(processors_, ThreadShare::AllButOne);
  kWhisperLog.info("Detecting the language ahead in {:.1f}s of speech",
                   static_cast<double>(speech.size()) / kSampleRate);
  recognition_->run_later([this, speech = std::move(speech), wanted = std::move(wanted), generation, threads] {
    if (closing_.load() || language_generation_.load() != generation || (wanted && !wanted())) {
      kWhisperLog.info("Language detection ahead dropped: the take or the setting is gone");
      return;
    }
    if (found_under_.load() == generation + 1) return;  // a pass found it meanwhile
    if (!state_) state_.reset(whisper_init_state(context_.get()));
    if (state_) (void)detect_language(state_.get(), speech, threads, generation);
  });
}

}  // namespace ferrowhistle::whisper
