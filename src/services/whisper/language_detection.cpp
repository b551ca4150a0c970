// The language for "auto", found on each recording's own first seconds of speech, without an
// encoder pass over a whole window. whisper.cpp's own detection (a pass given the language "auto")
// encodes the full 30-second window once more before the pass encodes it again, and a pass cannot
// reuse an encoder output: a take's text waited about 1.6 times as long. Here the encoder runs over
// the first seconds of speech only. whisper.cpp sizes a detection's encoder by the context its
// state was last given, so a pass that ends before its first window sets that context and the
// spectrogram, and the detection then reads the language from just those positions (rounded up as
// encoder_window.h explains, so that no earlier recording's values take part).
#include "services/engine/engine_log.h"
#include "services/whisper/encoder_window.h"
#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;

// whisper.cpp leaves the last 100 ms of a pass unread, so a pass this long encodes nothing.
constexpr int kPassWithoutWindowMs = 100;

}  // namespace

std::optional<std::string> WhisperEngine::detect_language(whisper_state* state, Samples speech, int threads,
                                                          RecordingLanguage& language) const {
  const Samples heard = speech.first(std::min(speech.size(), kLanguageSpeechSamples));
  if (heard.empty()) return std::nullopt;
  whisper_context* context = context_.get();
  whisper_full_params params = pass_parameters({}, threads, "en", nullptr);
  params.audio_ctx = detection_audio_ctx(heard.size(), whisper_n_audio_ctx(context));
  params.duration_ms = kPassWithoutWindowMs;
  const int code = whisper_full_with_state(context, state, params, heard.data(), static_cast<int>(heard.size()));
  if (code != 0) {
    kWhisperLog.warn("Language detection could not start: {}", whisper_failure_text(code));
    return std::nullopt;
  }
  const int id = whisper_lang_auto_detect_with_state(context, state, 0, threads, nullptr);
  note_positions(params.audio_ctx);
  const char* found = id >= 0 ? whisper_lang_str(id) : nullptr;
  if (found == nullptr) {
    kWhisperLog.warn("Language detection failed ({}); the pass detects it itself", id);
    return std::nullopt;
  }
  language.keep(found);
  kWhisperLog.info("Detected language: {} (in {:.1f}s of speech)", found,
                   static_cast<double>(heard.size()) / kSampleRate);
  return std::string(found);
}

bool WhisperEngine::detects_language() const { return pass_language(multilingual(), language_) == "auto"; }

void WhisperEngine::detect_language_ahead(std::shared_ptr<engine::TakeAhead> take, std::vector<float> speech) const {
  if (!take || speech.empty() || !detects_language()) return;
  const engine::AheadKey key = ahead_key();
  // One processor stays free for the recording and the desktop.
  const int threads = pass_thread_count(processors_, ThreadShare::AllButOne);
  kWhisperLog.info("Detecting the language ahead in {:.1f}s of speech",
                   static_cast<double>(speech.size()) / kSampleRate);
  recognition_->run_later([this, take = std::move(take), speech = std::move(speech), key, threads] {
    if (closing_.load() || settings_generation_.load() != key.settings || take->dropped()) {
      kWhisperLog.info("Language detection ahead dropped: the take or the setting is gone");
      return;
    }
    RecordingLanguage language(*take, key);
    if (language.found()) return;  // the take's pass found it meanwhile
    if (whisper_state* state = shared_state(false); state != nullptr) {
      (void)detect_language(state, speech, threads, language);
    }
  });
}

}  // namespace ferrowhistle::whisper
