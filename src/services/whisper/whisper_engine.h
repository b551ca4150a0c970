#pragma once
// The speech engine on a whisper.cpp model. The engine keeps the loaded model context, its
// settings, the one thread its passes run on (recognition_thread.h) and the one decoding state
// they reuse. With the language "auto" each recording's language is found in its first seconds of
// speech (language_detection.cpp): a take's while it records, else by the recording's first pass;
// the recording's later passes use what it found, no other recording does (recording_language.h).
// A take's windows completed while it records are recognised then (take_windows.cpp), and a take
// within one window is encoded at its own length on the CPU (encoder_window.h).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"
#include "services/engine/take_ahead.h"
#include "services/whisper/decoded_segments.h"
#include "services/whisper/encoder_window.h"
#include "services/whisper/gpu_probe.h"
#include "services/whisper/pass_settings.h"
#include "services/whisper/prompt_terms.h"
#include "services/whisper/recognition_thread.h"
#include "services/whisper/recording_language.h"
#include "services/whisper/whisper_handles.h"

namespace ferrowhistle::whisper {

using engine::EngineFailure;
using engine::kLanguageSpeechSamples;
using engine::Samples;

template <class T>
using PassResult = std::expected<T, EngineFailure>;

inline constexpr int kSampleRate = 16000;
// Flash attention on the CPU too, not only on a GPU: with a model of large-v3-turbo's size a pass
// takes about three quarters of the time without it (bench_take), and it is the library's default.
inline constexpr bool kFlashAttention = true;
// The tokens a warm-up pass decodes at most.
inline constexpr int kWarmUpTokens = 4;
// The samples a beam-search pass draws at each higher temperature after a failed decode, as
// whisper.cpp's own tool does (the library leaves none set for beam search).
inline constexpr int kFallbackBestOf = 5;

// Prompt caps of the passes, in characters.
inline constexpr std::size_t kWholePassPromptCap = 24000;
inline constexpr std::size_t kLightPassPromptCap = 8000;
inline constexpr std::size_t kBeamPassPromptCap = 32000;

enum class Sampling { Greedy, BeamSearch };

// How one pass decodes.
struct PassSpec {
  Sampling sampling = Sampling::Greedy;
  ThreadShare threads = ThreadShare::All;
  bool no_timestamps = true;
  bool single_segment = false;
  bool speaker_turns = false;        // tinydiarize
  bool word_split_segments = false;  // segments of at most 90 characters, split between words
  bool english_only = false;         // "en" whatever the model and the engine's language
  // One decoding attempt of a few tokens: every stage of a pass runs once, which is all a warm-up
  // needs; no retry at a higher temperature and no decoding to the end of the text window.
  bool warm_up = false;
  // The engine's prompt terms at this character cap (build_initial_prompt), within the decoder's
  // token budget; 0: none. `prompt` instead gives a text of its own, cut the same way.
  std::size_t prompt_cap = 0;
  std::optional<std::string> prompt = std::nullopt;
  // The end of the text recognised before this audio, after the terms.
  std::optional<std::string> prompt_tail = std::nullopt;
  // The encoder positions (encoder_window.h); 0: the model's whole window.
  int audio_ctx = 0;
};

// The encoder positions a warm-up runs at most: enough for every kernel of the encoder to run once
// on a matrix of several columns, as a take's do. Its cost grows with them: with a model of
// large-v3-turbo's size the 50 positions of one second took 7.6 s of an 8.8 s launch.
inline constexpr std::size_t kWarmUpPositions = 8;

// The encoder context a warm-up of `samples` runs with on the CPU: the positions the audio fills,
// at most kWarmUpPositions, never the model's whole 30-second window.
int warm_up_audio_ctx(std::size_t samples, int model_audio_ctx);

// The characters of the previous text a window's prompt ends with.
inline constexpr std::size_t kChunkPromptTail = 200;
// The beam-search pass over one window of a recording (a take within one window is one such
// window), primed with the end of the previous text.
PassSpec beam_window_spec(std::optional<std::string_view> previous_text);

// The library's decoding parameters for `spec`; `language` and `prompt` must outlive the call
// that uses them.
whisper_full_params pass_parameters(const PassSpec& spec, int threads, const char* language, const char* prompt);

class WhisperEngine final : public engine::SpeechEngine {
 public:
  WhisperEngine(const BackendChoice& choice, ContextHandle context);
  // Work for takes still waiting for its turn is dropped, and a take's window being recognised
  // stops at its next step; passes handed in still run.
  ~WhisperEngine() override;
  WhisperEngine(const WhisperEngine&) = delete;
  WhisperEngine& operator=(const WhisperEngine&) = delete;

  engine::EngineResult<std::string> transcribe(Samples samples) const override;
  engine::EngineResult<std::string> transcribe_with_context(
      Samples samples, std::optional<std::string_view> previous_text) const override;
  engine::EngineResult<std::vector<engine::TimedSegment>> transcribe_timestamped(Samples samples) const override;
  engine::EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(Samples samples) const override;
  engine::EngineResult<std::string> transcribe_with_progress(Samples samples,
                                                             const engine::ProgressReporter& progress) const override;

  // A change of a setting drops the work done ahead for takes under the old one.
  void set_language(std::string language) override {
    language_ = std::move(language);
    ++settings_generation_;
  }
  void set_prompt_terms(engine::PromptTerms terms) override;
  void set_speaker_count(std::optional<std::uint32_t>) override {}
  void set_medical_fixes(bool on) override;

  bool detects_language() const override;
  void detect_language_ahead(std::shared_ptr<engine::TakeAhead> take, std::vector<float> speech) const override;
  void recognise_window_ahead(std::shared_ptr<engine::TakeAhead> take, std::size_t index,
                              std::vector<float> window) const override;
  engine::EngineResult<std::string> transcribe_take(Samples samples, engine::TakeAhead* ahead,
                                                    const engine::ProgressReporter* progress) const override;
  void abandon_calls() const override { abandoning_.store(true); }
  void resume_calls() const override { abandoning_.store(false); }

  const std::string& language() const { return language_; }
  const std::string& backend() const { return backend_; }
  const std::string& engine_id() const { return engine_id_; }
  const std::optional<std::string>& prompt_terms() const { return prompt_terms_; }
  bool medical_fixes() const { return medical_fixes_; }
  bool small_model() const { return small_model_; }
  bool on_gpu() const override { return on_gpu_; }
  bool multilingual() const;
  // How long the warm-up took when the engine was created.
  std::int64_t warm_up_ms() const { return warm_up_ms_; }
  void set_warm_up_ms(std::int64_t ms) { warm_up_ms_ = ms; }

  // The processors the thread counts are taken from (the machine's physical cores by default). Tests and
  // benchmarks pin it so that runs repeat.
  void set_processor_count(unsigned processors) { processors_ = std::max(processors, 1U); }

  // The passes' time since the last reset, split at whisper.cpp's own hooks around its encoder
  // (the encoder-begin callback and the check that follows each encode), for benchmarks and logs.
  struct PassTimings {
    int passes = 0;
    int encodes = 0;
    double encode_ms = 0;
    double pass_ms = 0;
  };
  PassTimings pass_timings() const;
  void reset_pass_timings();

  // This engine and its settings as they stand: what work for a take is kept under.
  engine::AheadKey ahead_key() const { return {instance_, settings_generation_.load()}; }

  // A short light pass with its error kept: the load needs the failure itself.
  PassResult<std::string> warm_up_pass(Samples samples) const;
  // Beam-search pass over one window of a recording, primed with the previous text, with the
  // recording's language; over `audio_ctx` positions (0: the whole window) and, when that is less
  // than the window and the decoding runs away, over the whole window again. The text comes with
  // the times of its words.
  PassResult<engine::WindowText> transcribe_chunk_beam(Samples samples, std::optional<std::string_view> previous_text,
                                                       bool window_continues, RecordingLanguage& language,
                                                       int audio_ctx = 0) const;
  // Timestamped pass over one window starting `offset_ms` into the recording; segments centred
  // before `drop_before_ms` are left to the window before.
  PassResult<std::vector<engine::TimedSegment>> transcribe_timestamped_chunk(
      Samples samples, std::optional<std::string_view> previous_text, std::uint64_t offset_ms,
      std::uint64_t drop_before_ms, bool window_continues, RecordingLanguage& language) const;
  // One pass of the library over all samples, its segments read back; a recording of its own.
  PassResult<std::vector<DecodedSegment>> run_pass(Samples samples, const PassSpec& spec) const;
  PassResult<std::vector<DecodedSegment>> run_pass(Samples samples, const PassSpec& spec,
                                                   RecordingLanguage& language) const;

 private:
  PromptSource prompt_source() const { return {prompt_terms_, small_model_, small_model_terms_}; }
  PassResult<std::string> text_pass(Samples samples, PassSpec spec, bool window_continues) const;

  // A pass's settings, read on the caller's thread while it holds the engine.
  struct PassPrompt {
    std::optional<PromptSource> source;  // the engine's terms, or
    std::optional<std::string> text;     // a prompt of the caller's own
    std::size_t cap = 0;
    std::string tail;
  };
  struct PreparedPass {
    PassSpec spec;
    std::string language;  // as set, "auto" to find it
    PassPrompt prompt;
    int threads = 1;
  };
  PreparedPass prepare_pass(const PassSpec& spec) const;

  // Run on the recognition thread only.
  // `abandoned`, when given, is asked after every encode and decode step; true ends the pass, as
  // abandon_calls does.
  PassResult<std::vector<DecodedSegment>> execute_pass(Samples samples, const PreparedPass& pass,
                                                       RecordingLanguage& language,
                                                       const std::function<bool()>* abandoned) const;
  std::vector<whisper_token> prompt_tokens(const PassPrompt& prompt) const;
  // The shared state, made afresh for a pass over the whole window after a shorter pass wrote
  // where the whole window reads its padding (encoder_window.h).
  whisper_state* shared_state(bool whole_window) const;
  void note_positions(int audio_ctx) const;
  // Finds the language in the first seconds of `speech` on `state` and keeps it in `language`.
  std::optional<std::string> detect_language(whisper_state* state, Samples speech, int threads,
                                             RecordingLanguage& language) const;

  std::string language_ = "en";
  std::string backend_;
  bool on_gpu_ = false;
  std::int64_t warm_up_ms_ = 0;
  std::string engine_id_;
  std::optional<std::string> prompt_terms_;
  std::optional<std::string> small_model_terms_;
  bool medical_fixes_ = false;
  ContextHandle context_;
  bool small_model_ = false;
  unsigned processors_ = recognition_processor_count();
  const std::uint64_t instance_;                       // this engine among all made in the process
  std::atomic<std::uint64_t> settings_generation_{0};  // read on the recognition thread too

  // Touched on the recognition thread only: the one decoding state every pass reuses, whether a
  // shorter pass wrote where a whole window reads its padding, the prompts already fitted to the
  // token budget, and the passes' timings.
  struct FittedPrompt {
    std::string text;  // the prompt at the pass's cap, before fitting
    std::size_t budget;
    std::vector<whisper_token> tokens;
  };
  mutable StateHandle state_;
  mutable bool state_padding_written_ = false;
  mutable std::vector<FittedPrompt> fitted_prompts_;
  mutable PassTimings timings_;
  std::atomic<bool> closing_{false};
  mutable std::atomic<bool> abandoning_{false};  // abandon_calls: every pass ends at its next step

  std::unique_ptr<RecognitionThread> recognition_;  // last: joined before the rest goes
};

// Loads the model with `choice`, builds the engine and warms it up on one second of silence.
PassResult<std::unique_ptr<WhisperEngine>> create_whisper_engine(std::string_view model_path,
                                                                 const BackendChoice& choice);

// The first check of load_whisper_engine, cheap enough to make before a load is started: the
// model file is there.
PassResult<void> find_model_file(std::string_view model_path);

// Loads the model on the GPU when the switches and the probe files allow it, else (or when that
// fails) on the CPU. No probe files: none is read or written.
PassResult<std::unique_ptr<WhisperEngine>> load_whisper_engine(std::string_view model_path,
                                                               const std::optional<ProbeFiles>& probe_files);

// Whether load_whisper_engine with the probe files in `probe_folder` would start on the GPU; a
// GPU start that fails at the load still ends on the CPU.
bool engine_starts_on_gpu(const std::filesystem::path& probe_folder);

}  // namespace ferrowhistle::whisper
