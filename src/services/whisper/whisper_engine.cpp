#include "services/whisper/whisper_engine.h"

#include <climits>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_filter.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::kWhisperLog;

constexpr int kWordSplitSegmentChars = 90;

EngineFailure transcription_failure(std::string detail) { return {EngineError::Transcription, std::move(detail)}; }

double seconds_of(Samples samples) { return static_cast<double>(samples.size()) / kSampleRate; }

std::uint64_t audio_ms_of(Samples samples) { return static_cast<std::uint64_t>(samples.size()) * 1000 / kSampleRate; }

std::vector<DecodedSegment> read_segments(whisper_state* state, std::uint64_t audio_ms) {
  const int count = whisper_full_n_segments_from_state(state);
  std::vector<DecodedSegment> segments;
  segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* raw = whisper_full_get_segment_text_from_state(state, i);
    const std::string text = utf8::sanitize(raw != nullptr ? std::string_view(raw) : std::string_view());
    segments.push_back({
        .text = std::string(text::trim_white_space(text)),
        .start_ms = segment_time_ms(whisper_full_get_segment_t0_from_state(state, i), audio_ms),
        .end_ms = segment_time_ms(whisper_full_get_segment_t1_from_state(state, i), audio_ms),
        .speaker_turn_next = whisper_full_get_segment_speaker_turn_next_from_state(state, i),
        .tokens = whisper_full_n_tokens_from_state(state, i),
    });
  }
  return segments;
}

}  // namespace

whisper_full_params pass_parameters(const PassSpec& spec, int threads, const char* language, const char* prompt) {
  whisper_full_params params = whisper_full_default_params(
      spec.sampling == Sampling::Greedy ? WHISPER_SAMPLING_GREEDY : WHISPER_SAMPLING_BEAM_SEARCH);
  if (spec.sampling == Sampling::Greedy) {
    params.greedy.best_of = 1;
  } else {
    params.beam_search.beam_size = 5;
    params.beam_search.patience = 1.0f;
  }
  params.n_threads = threads;
  params.language = language;
  params.initial_prompt = prompt;
  params.temperature = 0.0f;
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

WhisperEngine::WhisperEngine(const BackendChoice& choice, ContextHandle context)
    : backend_(choice.backend),
      engine_id_(choice.engine_id),
      context_(std::move(context)),
      small_model_(whisper_model_n_audio_layer(context_.get()) < 13) {}

bool WhisperEngine::multilingual() const { return whisper_is_multilingual(context_.get()) != 0; }

PassResult<std::vector<DecodedSegment>> WhisperEngine::run_pass(Samples samples, const PassSpec& spec) const {
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(transcription_failure("the audio is too long for one pass"));
  }
  const ContextHandle context = context_;  // the pass's own reference
  const StateHandle state(whisper_init_state(context.get()));
  if (!state) return std::unexpected(transcription_failure(std::string(kStateCreationFailure)));

  const std::string language = spec.english_only ? std::string("en") : pass_language(multilingual(), language_);
  const whisper_full_params params = pass_parameters(spec, pass_thread_count(processors_, spec.threads),
                                                     language.c_str(), spec.prompt ? spec.prompt->c_str() : nullptr);
  const int code =
      whisper_full_with_state(context.get(), state.get(), params, samples.data(), static_cast<int>(samples.size()));
  if (code != 0) return std::unexpected(transcription_failure(whisper_failure_text(code)));
  return read_segments(state.get(), audio_ms_of(samples));
}

PassResult<std::string> WhisperEngine::text_pass(Samples samples, PassSpec spec, bool window_continues) const {
  auto segments = run_pass(samples, spec);
  if (!segments) return std::unexpected(segments.error());
  return recognition_filters::filter_hallucinations(join_segment_texts(*segments), window_continues, medical_fixes_);
}

engine::EngineResult<std::string> WhisperEngine::transcribe(Samples samples) const {
  if (samples.empty()) return std::string();
  kWhisperLog.info("Starting transcription of {} samples ({:.1f}s)", samples.size(), seconds_of(samples));
  PassSpec spec{.prompt = capped_prompt(prompt_source(), kWholePassPromptCap)};
  if (spec.prompt) kWhisperLog.debug("Using initial prompt ({} chars)", utf8::scalar_count(*spec.prompt));
  auto text = text_pass(samples, std::move(spec), false);
  if (text) kWhisperLog.info("Transcription complete: {} characters", text->size());
  return engine::with_display_error(std::move(text));
}

PassResult<std::string> WhisperEngine::light_pass(Samples samples) const {
  if (samples.empty()) return std::string();
  return text_pass(samples,
                   {.threads = ThreadShare::Half,
                    .single_segment = true,
                    .prompt = capped_prompt(prompt_source(), kLightPassPromptCap)},
                   false);
}

PassResult<std::string> WhisperEngine::warm_up_pass(Samples samples) const {
  if (samples.empty()) return std::string();
  return text_pass(samples,
                   {.threads = ThreadShare::Half,
                    .single_segment = true,
                    .warm_up = true,
                    .prompt = capped_prompt(prompt_source(), kLightPassPromptCap)},
                   false);
}

engine::EngineResult<std::string> WhisperEngine::transcribe_light(Samples samples) const {
  return engine::with_display_error(light_pass(samples));
}

engine::EngineResult<std::string> WhisperEngine::transcribe_with_context(
    Samples samples, std::optional<std::string_view> previous_text) const {
  if (samples.empty()) return std::string();
  return engine::with_display_error(
      text_pass(samples,
                {.threads = ThreadShare::AllButOne,
                 .prompt = compose_chunk_prompt(prompt_source(), previous_text, kWholePassPromptCap, 200)},
                false));
}

engine::EngineResult<std::string> WhisperEngine::transcribe_fast_with_context(
    Samples samples, std::optional<std::string_view> previous_text) const {
  if (samples.empty()) return std::string();
  return engine::with_display_error(
      text_pass(samples,
                {.threads = ThreadShare::Half,
                 .single_segment = true,
                 .prompt = compose_chunk_prompt(prompt_source(), previous_text, kLightPassPromptCap, 140)},
                false));
}

engine::EngineResult<engine::SpeakerTranscript> WhisperEngine::transcribe_with_speakers(Samples samples) const {
  if (samples.empty()) return engine::SpeakerTranscript{};
  kWhisperLog.info("Starting diarization transcription of {} samples ({:.1f}s)", samples.size(), seconds_of(samples));
  auto decoded = run_pass(samples, {.sampling = Sampling::BeamSearch,
                                    .no_timestamps = false,
                                    .speaker_turns = true,
                                    .prompt = capped_prompt(prompt_source(), kWholePassPromptCap)});
  if (!decoded) return decoded.error().unexpected();
  engine::SpeakerTranscript result;
  result.segments = speaker_segments(*decoded);
  std::string full;
  for (const auto& segment : result.segments) {
    if (!full.empty()) full += ' ';
    full += segment.text;
  }
  result.text = recognition_filters::filter_hallucinations(full, false, medical_fixes_);
  kWhisperLog.info("Diarization complete: {} segments, {} speakers, {} chars", result.segments.size(),
                   highest_speaker(result.segments), result.text.size());
  return result;
}

engine::EngineResult<std::vector<engine::SpeakerTurn>> WhisperEngine::detect_speaker_turns(Samples samples) const {
  if (samples.empty()) return std::vector<engine::SpeakerTurn>{};
  kWhisperLog.info("Starting TDRZ turn detection of {} samples ({:.1f}s)", samples.size(), seconds_of(samples));
  auto decoded = run_pass(samples, {.sampling = Sampling::BeamSearch,
                                    .no_timestamps = false,
                                    .speaker_turns = true,
                                    .english_only = true,
                                    .prompt = std::nullopt});
  if (!decoded) return decoded.error().unexpected();
  std::vector<engine::SpeakerTurn> turns = speaker_turns(*decoded);
  kWhisperLog.info("TDRZ turn detection complete: {} turns, {} speakers", turns.size(), highest_speaker(turns));
  return turns;
}

std::optional<std::size_t> WhisperEngine::prompt_char_count() const {
  const auto prompt = capped_prompt(prompt_source(), kBeamPassPromptCap);
  return prompt ? utf8::scalar_count(*prompt) : 0;
}

}  // namespace ferrowhistle::whisper
