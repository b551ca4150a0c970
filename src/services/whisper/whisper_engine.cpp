/*
 * Runs passes of a loaded whisper.cpp model and turns what they decode into text or speaker turns.
 * A public call describes its pass in a PassSpec; prepare_pass adds the engine's settings on the
 * caller's thread, and execute_pass does the decoding on the recognition thread. There it settles
 * the language, picks a decoding state, builds the prompt's tokens, calls the library and copies
 * the segments out. The decoding state, the fitted prompts and the timings carry over from pass to
 * pass without a lock, so they may be touched on that thread only. Setters that change a result
 * raise settings_generation_, by which work done ahead for a take is recognised as outdated.
 */
#include "services/whisper/whisper_engine.h"

#include <chrono>
#include <climits>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_filter.h"
#include "services/whisper/encoder_window.h"
#include "services/whisper/prompt_budget.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::kWhisperLog;

constexpr int kWordSplitSegmentChars = 90;

EngineFailure transcription_failure(std::string detail) { return {EngineError::Transcription, std::move(detail)}; }

double seconds_of(Samples samples) { return static_cast<double>(samples.size()) / kSampleRate; }

// Widened to 64 bits and multiplied before the division, so parts of a second survive: 24000
// samples give 1500 ms. What is left below a millisecond is cut off.
std::uint64_t audio_ms_of(Samples samples) { return static_cast<std::uint64_t>(samples.size()) * 1000 / kSampleRate; }

// Counts the tokens that carry text: whisper numbers its special and timestamp tokens from
// end-of-text upwards, so a smaller id is a piece of text.
int text_token_count(whisper_context* context, whisper_state* state, int segment) {
  const whisper_token end_of_text = whisper_token_eot(context);
  int count = 0;
  for (int i = 0; i < whisper_full_n_tokens_from_state(state, segment); ++i) {
    count += whisper_full_get_token_id_from_state(state, segment, i) < end_of_text ? 1 : 0;
  }
  return count;
}

std::vector<DecodedSegment> read_segments(whisper_context* context, whisper_state* state, std::uint64_t audio_ms) {
  const int count = whisper_full_n_segments_from_state(state);
  std::vector<DecodedSegment> segments;
  // A negative count would become a huge size in the cast, hence the floor of 0.
  segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* raw = whisper_full_get_segment_text_from_state(state, i);
    // A null text reads as empty. Token bytes need not add up to valid UTF-8, so they are cleaned
    // before the trimming looks at characters.
    const std::string text = utf8::sanitize(raw != nullptr ? std::string_view(raw) : std::string_view());
    segments.push_back({
        .text = std::string(text::trim_white_space(text)),
        .start_ms = segment_time_ms(whisper_full_get_segment_t0_from_state(state, i), audio_ms),
        .end_ms = segment_time_ms(whisper_full_get_segment_t1_from_state(state, i), audio_ms),
        .speaker_turn_next = whisper_full_get_segment_speaker_turn_next_from_state(state, i),
        .tokens = whisper_full_n_tokens_from_state(state, i),
        .text_tokens = text_token_count(context, state, i),
    });
  }
  return segments;
}

// Every released model's bytes are all tokens, so a text never has more tokens than bytes and the
// buffer below is always large enough (whisper.cpp logs an error when it is not).
std::vector<whisper_token> tokenize(whisper_context* context, std::string_view text) {
  // The library wants a terminated string, which a string_view does not promise.
  const std::string terminated(text);
  std::vector<whisper_token> tokens(terminated.size() + 1);
  const int count = whisper_tokenize(context, terminated.c_str(), tokens.data(), static_cast<int>(tokens.size()));
  // whisper_tokenize answers with a negative number when the buffer is too small; that becomes an
  // empty list here.
  tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
  return tokens;
}

// More than one is kept because the budget depends on the length of the tail: the same terms may
// be fitted anew for another window.
constexpr std::size_t kFittedPromptsKept = 4;

// Raised before it is read, so the first engine is number 1. The number tells a new engine's work
// from that of an earlier one in the same process.
std::atomic<std::uint64_t> engines_made{0};

double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Follows one pass through whisper.cpp's hooks: its encoder begins, and the check that comes after
// each encode and each decode step, which also ends the pass when it is abandoned.
struct PassWatch {
  const std::function<bool()>* abandoned = nullptr;
  // Set only from the start of an encode to the first check after it; that is how step_done tells
  // an encode's check from a decode step's.
  std::optional<std::chrono::steady_clock::time_point> encoding_since;
  int encodes = 0;
  double encode_ms = 0;

  static bool encoder_begins(whisper_context*, whisper_state*, void* data) {
    static_cast<PassWatch*>(data)->encoding_since = std::chrono::steady_clock::now();
    // False would make whisper.cpp give up the pass here; stopping is left to step_done.
    return true;
  }
  // True ends the pass. The encode's time is closed before the question is asked, so an encode
  // after which the pass is abandoned still counts.
  static bool step_done(void* data) {
    auto* watch = static_cast<PassWatch*>(data);
    if (watch->encoding_since) {
      watch->encode_ms += ms_between(*watch->encoding_since, std::chrono::steady_clock::now());
      ++watch->encodes;
      watch->encoding_since.reset();
    }
    return watch->abandoned != nullptr && (*watch->abandoned)();
  }
  // The parameters keep a bare pointer to this object, so it must neither move nor go before the
  // library call returns. Attach after pass_parameters, which clears these hooks.
  void attach(whisper_full_params& params) {
    params.encoder_begin_callback = &PassWatch::encoder_begins;
    params.encoder_begin_callback_user_data = this;
    params.abort_callback = &PassWatch::step_done;
    params.abort_callback_user_data = this;
  }
};

}  // namespace

// One second of audio fills 50 positions and is cut to 8; audio that fills fewer than 8 keeps its
// own number.
int warm_up_audio_ctx(std::size_t samples, int model_audio_ctx) {
  return std::min(filled_audio_ctx(samples, model_audio_ctx), static_cast<int>(kWarmUpPositions));
}

whisper_full_params pass_parameters(const PassSpec& spec, int threads, const char* language, const char* prompt) {
  whisper_full_params params = whisper_full_default_params(
      spec.sampling == Sampling::Greedy ? WHISPER_SAMPLING_GREEDY : WHISPER_SAMPLING_BEAM_SEARCH);
  if (spec.sampling == Sampling::Greedy) {
    // Counts only at a raised temperature, where each retry then draws a single sample; at
    // temperature 0 the greedy decoder has one candidate anyway.
    params.greedy.best_of = 1;
  } else {
    params.beam_search.beam_size = 5;
    params.beam_search.patience = 1.0f;
    params.greedy.best_of = kFallbackBestOf;  // the temperature fallback's samples
  }
  params.n_threads = threads;
  params.language = language;
  params.initial_prompt = prompt;
  params.temperature = 0.0f;
  // A decode that misses the entropy or log-probability limit below is tried again at 0.2, 0.4 and
  // so on up to 1.0, so poor audio can cost up to six decodes of a window.
  params.temperature_inc = 0.2f;
  params.entropy_thold = 2.4f;
  params.logprob_thold = -1.0f;
  params.no_speech_thold = 0.6f;
  params.suppress_blank = true;
  params.suppress_nst = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.no_timestamps = spec.no_timestamps;
  params.single_segment = spec.single_segment;
  params.tdrz_enable = spec.speaker_turns;
  params.audio_ctx = spec.audio_ctx;
  // Must follow the general settings, since it overrides the step set above: with a step of 0 the
  // library makes one attempt at temperature 0 and no retry.
  if (spec.warm_up) {
    params.temperature_inc = 0.0f;
    params.max_tokens = kWarmUpTokens;
  }
  if (spec.word_split_segments) {
    params.max_len = kWordSplitSegmentChars;
    params.split_on_word = true;
  }
  params.new_segment_callback = nullptr;
  params.progress_callback = nullptr;
  params.encoder_begin_callback = nullptr;
  params.abort_callback = nullptr;
  params.logits_filter_callback = nullptr;
  params.grammar_rules = nullptr;
  params.n_grammar_rules = 0;
  return params;
}

// The members are set up in the order the class declares them: context_ comes before small_model_,
// which reads the layer count from it, so the handle must hold a model. 12 audio layers count as
// small, 13 do not.
WhisperEngine::WhisperEngine(const BackendChoice& choice, ContextHandle context)
    : backend_(choice.backend),
      on_gpu_(choice.use_gpu),
      engine_id_(choice.engine_id),
      context_(std::move(context)),
      small_model_(whisper_model_n_audio_layer(context_.get()) < 13),
      instance_(++engines_made),
      recognition_(std::make_unique<RecognitionThread>()) {}

// The flag has to be up before the members go: recognition_ is destroyed first and joins its
// thread, and a take's window running there sees the flag at its next check.
WhisperEngine::~WhisperEngine() { closing_.store(true); }

// Compared before the move. Setting the same terms again leaves the generation alone, so windows
// already recognised for a take stay usable.
void WhisperEngine::set_prompt_terms(engine::PromptTerms terms) {
  if (terms.text != prompt_terms_ || terms.small_model_text != small_model_terms_) ++settings_generation_;
  prompt_terms_ = std::move(terms.text);
  small_model_terms_ = std::move(terms.small_model_text);
}

void WhisperEngine::set_medical_fixes(bool on) {
  if (on != medical_fixes_) ++settings_generation_;
  medical_fixes_ = on;
}

// Read on the recognition thread because that thread writes the timings; the caller waits for its
// turn there.
WhisperEngine::PassTimings WhisperEngine::pass_timings() const {
  return recognition_->run([this] { return timings_; });
}

void WhisperEngine::reset_pass_timings() {
  recognition_->run([this] { timings_ = {}; });
}

bool WhisperEngine::multilingual() const { return whisper_is_multilingual(context_.get()) != 0; }

// The prompt has either a source or a text, never both. A spec with its own prompt is cut at 32000
// characters whatever its prompt_cap says; one with neither prompt nor cap is primed by its tail
// alone.
WhisperEngine::PreparedPass WhisperEngine::prepare_pass(const PassSpec& spec) const {
  return PreparedPass{
      .spec = spec,
      .language = spec.english_only ? std::string("en") : pass_language(multilingual(), language_),
      .prompt = {.source = spec.prompt_cap > 0 && !spec.prompt ? std::optional(prompt_source()) : std::nullopt,
                 .text = spec.prompt,
                 .cap = spec.prompt ? kBeamPassPromptCap : spec.prompt_cap,
                 .tail = spec.prompt_tail.value_or("")},
      .threads = pass_thread_count(processors_, spec.threads),
  };
}

PassResult<std::vector<DecodedSegment>> WhisperEngine::run_pass(Samples samples, const PassSpec& spec) const {
  RecordingLanguage language;
  return run_pass(samples, spec, language);
}

PassResult<std::vector<DecodedSegment>> WhisperEngine::run_pass(Samples samples, const PassSpec& spec,
                                                                RecordingLanguage& language) const {
  const PreparedPass pass = prepare_pass(spec);
  const ContextHandle context = context_;  // the pass's own reference
  // The lambda borrows the samples, the prepared pass and the language from this frame, which
  // holds because run hands back the result only once the lambda has finished.
  return recognition_->run([&] { return execute_pass(samples, pass, language, nullptr); });
}

// Only a whole-window pass needs clean padding, so a shorter one reuses the state as it is. The
// result is null when the library cannot make a state; the next call then tries again.
whisper_state* WhisperEngine::shared_state(bool whole_window) const {
  if (state_ && whole_window && state_padding_written_) {
    kWhisperLog.debug("Decoding state made afresh for a whole window after a shorter pass");
    state_.reset();
  }
  if (!state_) {
    state_.reset(whisper_init_state(context_.get()));
    state_padding_written_ = false;
  }
  return state_.get();
}

void WhisperEngine::note_positions(int audio_ctx) const {
  if (reaches_window_padding(audio_ctx, whisper_n_audio_ctx(context_.get()), whisper_model_n_text_layer(context_.get()),
                             kFlashAttention)) {
    state_padding_written_ = true;
  }
}

PassResult<std::vector<DecodedSegment>> WhisperEngine::execute_pass(Samples samples, const PreparedPass& pass,
                                                                    RecordingLanguage& language,
                                                                    const std::function<bool()>* abandoned) const {
  // The library takes the sample count as an int; at 16 kHz the limit is about 37 hours of audio.
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(transcription_failure("the audio is too long for one pass"));
  }
  // Abandoned passes end at whisper.cpp's next step, and a pass begun after that does not start.
  const std::function<bool()> stop_asked = [this, abandoned] {
    // abandoning_ stops every pass until resume_calls clears it, while the callback concerns this
    // pass alone.
    return abandoning_.load() || (abandoned != nullptr && (*abandoned)());
  };
  // Catches a pass that was given up while it waited for the thread, before it costs a state or an
  // encode.
  if (stop_asked()) return std::unexpected(transcription_failure("the pass was abandoned"));
  const PassSpec& spec = pass.spec;
  whisper_context* context = context_.get();
  // The warm-up runs on a state of its own, so the state the passes share is never left with
  // the warm-up's settings.
  StateHandle warm_up_state;
  if (spec.warm_up) warm_up_state.reset(whisper_init_state(context));
  std::string pass_language = pass.language;
  if (pass_language == "auto" && !spec.warm_up) {
    // A language found earlier in the recording spares the detection. If the detection fails, the
    // name stays "auto" and whisper.cpp looks for the language itself during the pass.
    if (std::optional<std::string> found = language.found()) {
      pass_language = std::move(*found);
    } else if (whisper_state* detecting = shared_state(false); detecting != nullptr) {
      pass_language = detect_language(detecting, samples, pass.threads, language).value_or(pass_language);
    }
  }
  // Taken after the detection, which may have written where a whole window reads its padding.
  whisper_state* state = spec.warm_up ? warm_up_state.get() : shared_state(spec.audio_ctx == 0);
  if (state == nullptr) return std::unexpected(transcription_failure(std::string(kStateCreationFailure)));
  const std::vector<whisper_token> tokens = prompt_tokens(pass.prompt);
  // The parameters point into pass_language and, below, into tokens; neither may change or go out
  // of scope until the library call is over.
  whisper_full_params params = pass_parameters(spec, pass.threads, pass_language.c_str(), nullptr);
  if (!tokens.empty()) {
    params.prompt_tokens = tokens.data();
    params.prompt_n_tokens = static_cast<int>(tokens.size());
  }
  // A GPU back end compiles its kernels for the shapes it first meets, so there the warm-up encodes
  // a take's whole window: with a few positions ggml's Vulkan back end picks matrix-vector kernels
  // that no take runs, and the first take compiled the ones it needs.
  if (spec.warm_up && !on_gpu()) params.audio_ctx = warm_up_audio_ctx(samples.size(), whisper_n_audio_ctx(context));
  PassWatch watch;
  watch.abandoned = &stop_asked;
  watch.attach(params);
  const auto started = std::chrono::steady_clock::now();
  const int code = whisper_full_with_state(context, state, params, samples.data(), static_cast<int>(samples.size()));
  // Counted before the result is looked at, so failed and abandoned passes are in the totals too.
  // The encode time is part of the pass time, not added to it.
  timings_.passes += 1;
  timings_.encodes += watch.encodes;
  timings_.encode_ms += watch.encode_ms;
  timings_.pass_ms += ms_between(started, std::chrono::steady_clock::now());
  // A warm-up ran on its own state and says nothing about the shared one's padding.
  if (!spec.warm_up) note_positions(spec.audio_ctx);
  // The shared state is made now, so that the first take does not wait for it.
  if (spec.warm_up && !state_) state_.reset(whisper_init_state(context));
  if (code != 0) {
    if (!spec.warm_up) state_.reset();  // a fresh one for the next pass
    // An abandoned pass also comes back as a failure code, so the question is put again to give
    // the true reason.
    if (stop_asked()) return std::unexpected(transcription_failure("the pass was abandoned"));
    return std::unexpected(transcription_failure(whisper_failure_text(code)));
  }
  if (pass_language == "auto" && !spec.warm_up) {  // found by whisper.cpp after a failed detection
    if (const char* found = whisper_lang_str(whisper_full_lang_id_from_state(state)); found != nullptr) {
      language.keep(found);
      kWhisperLog.info("Detected language: {}", found);
    }
  }
  // The segments are copied out here, while the state they are read from still exists; a warm-up's
  // state ends with this function.
  return read_segments(context, state, audio_ms_of(samples));
}

// Terms first, then the tail, together within the budget. With a text context of 448 the budget is
// 224 tokens, and a tail of 40 leaves 184 for the terms.
std::vector<whisper_token> WhisperEngine::prompt_tokens(const PassPrompt& prompt) const {
  whisper_context* context = context_.get();
  // whisper.cpp keeps the last half text context of a prompt's tokens.
  const auto budget = static_cast<std::size_t>(std::max(whisper_n_text_ctx(context) / 2, 0));
  std::vector<whisper_token> tail;
  if (!prompt.tail.empty()) {
    // Whisper's tokens for words inside a text begin with a space; the added one makes the tail's
    // first word tokenise as it would after the terms.
    tail = tokenize(context, " " + prompt.tail);
    // Cut from the front, since the words nearest to the coming audio help most.
    if (tail.size() > kPromptTailTokens) tail.erase(tail.begin(), tail.end() - kPromptTailTokens);
  }
  // The sizes are unsigned, so a plain difference would wrap round when the tail is over the
  // budget. At 0 the terms are left out.
  const std::size_t terms_budget = budget > tail.size() ? budget - tail.size() : 0;

  // Gives the prompt at any cap, so that the fitting below can ask for shorter versions; no value
  // means there is nothing to say at that cap.
  const PromptAtCap at_cap = [&prompt](std::size_t cap) -> std::optional<std::string> {
    if (prompt.source) return capped_prompt(*prompt.source, cap);
    if (!prompt.text) return std::nullopt;
    std::string text = cap_prompt_to_chars(*prompt.text, cap);
    return text.empty() ? std::nullopt : std::optional(std::move(text));
  };
  std::vector<whisper_token> tokens;
  if (const std::optional<std::string> whole = at_cap(prompt.cap); whole && terms_budget > 0) {
    // The budget has to match as well as the text: terms fitted beside a short tail could be too
    // long beside a longer one.
    auto fitted = std::find_if(fitted_prompts_.begin(), fitted_prompts_.end(),
                               [&](const FittedPrompt& f) { return f.budget == terms_budget && f.text == *whole; });
    if (fitted == fitted_prompts_.end()) {
      const auto count = [context](std::string_view text) { return tokenize(context, text).size(); };
      const std::optional<std::string> chosen = fit_prompt_to_tokens(at_cap, prompt.cap, terms_budget, count);
      // The oldest entry goes, however recently it was used.
      if (fitted_prompts_.size() >= kFittedPromptsKept) fitted_prompts_.erase(fitted_prompts_.begin());
      // A prompt of which nothing fits is kept too, with no tokens, so the fitting is not repeated
      // for it.
      fitted_prompts_.push_back(
          {*whole, terms_budget, chosen ? tokenize(context, *chosen) : std::vector<whisper_token>{}});
      // Taken only now because the erase and the push_back invalidate earlier iterators.
      fitted = fitted_prompts_.end() - 1;
      kWhisperLog.debug("Initial prompt: {} of {} chars, {} tokens", chosen ? utf8::scalar_count(*chosen) : 0,
                        utf8::scalar_count(*whole), fitted->tokens.size());
    }
    tokens = fitted->tokens;
  }
  tokens.insert(tokens.end(), tail.begin(), tail.end());
  return tokens;
}

// window_continues goes to the hallucination filter only; the decoding does not depend on it. A
// failed pass hands its error on unfiltered.
PassResult<std::string> WhisperEngine::text_pass(Samples samples, PassSpec spec, bool window_continues) const {
  auto segments = run_pass(samples, spec);
  if (!segments) return std::unexpected(segments.error());
  return recognition_filters::filter_hallucinations(join_segment_texts(*segments), window_continues, medical_fixes_);
}

engine::EngineResult<std::string> WhisperEngine::transcribe(Samples samples) const {
  // No audio is an empty text, not an error, and never reaches the recognition thread.
  if (samples.empty()) return std::string();
  kWhisperLog.info("Starting transcription of {} samples ({:.1f}s)", samples.size(), seconds_of(samples));
  auto text = text_pass(samples, {.prompt_cap = kWholePassPromptCap}, false);
  if (text) kWhisperLog.info("Transcription complete: {} characters", text->size());
  return engine::with_display_error(std::move(text));
}

// Goes the way of a real pass, prompt included, so each stage has run once before the first
// recording; at most 4 tokens are decoded.
PassResult<std::string> WhisperEngine::warm_up_pass(Samples samples) const {
  if (samples.empty()) return std::string();
  return text_pass(samples,
                   {.threads = ThreadShare::Half,
                    .single_segment = true,
                    .english_only = true,  // a fixed language: no detection pass of its own
                    .warm_up = true,
                    .prompt_cap = kLightPassPromptCap},
                   false);
}

// The tail is cut to 200 characters here and to the token limit in prompt_tokens. Without previous
// text the terms alone prime the pass.
engine::EngineResult<std::string> WhisperEngine::transcribe_with_context(
    Samples samples, std::optional<std::string_view> previous_text) const {
  if (samples.empty()) return std::string();
  return engine::with_display_error(text_pass(samples,
                                              {.threads = ThreadShare::AllButOne,
                                               .prompt_cap = kWholePassPromptCap,
                                               .prompt_tail = prompt_tail_text(previous_text, 200)},
                                              false));
}

engine::EngineResult<std::vector<engine::SpeakerTurn>> WhisperEngine::detect_speaker_turns(Samples samples) const {
  if (samples.empty()) return std::vector<engine::SpeakerTurn>{};
  kWhisperLog.info("Starting TDRZ turn detection of {} samples ({:.1f}s)", samples.size(), seconds_of(samples));
  // Timestamps are switched on because the turns are built from the segments' times. No prompt_cap
  // is given, so the pass runs without a prompt.
  auto decoded = run_pass(
      samples, {.sampling = Sampling::BeamSearch, .no_timestamps = false, .speaker_turns = true, .english_only = true});
  if (!decoded) return decoded.error().unexpected();
  std::vector<engine::SpeakerTurn> turns = speaker_turns(*decoded);
  kWhisperLog.info("TDRZ turn detection complete: {} turns, {} speakers", turns.size(), highest_speaker(turns));
  return turns;
}

}  // namespace ferrowhistle::whisper
