// The recognition of whole recordings: the beam-search and timestamped passes over one window,
// and the operations that run them over a recording of any length (chunked_recognition.h). Each
// operation is one recording: its windows share the language found in its first one.
#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_filter.h"
#include "services/whisper/chunked_recognition.h"
#include "services/whisper/encoder_window.h"
#include "services/whisper/prompt_budget.h"
#include "services/whisper/whisper_engine.h"
#include "util/trim.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;

// The returned function keeps references, so the engine and the language must outlive it. Sharing
// one language object is what carries a detected language from window to window.
WindowTextPass beam_window_pass(const WhisperEngine& engine, RecordingLanguage& language) {
  return [&engine, &language](Samples window, std::optional<std::string_view> previous_text, bool window_continues) {
    return engine.transcribe_chunk_beam(window, previous_text, window_continues, language);
  };
}

// The cast comes before the division: half of kSampleRate samples gives 0.5, where whole-number
// division would give 0.
double seconds_in(Samples samples) { return static_cast<double>(samples.size()) / kSampleRate; }

}  // namespace

// Common settings of the text and the timestamped pass, which each caller then adjusts. Timestamps
// stay on for both, since the text pass also derives word times from its segments.
PassSpec beam_window_spec(std::optional<std::string_view> previous_text) {
  return {.sampling = Sampling::BeamSearch,
          .no_timestamps = false,
          .prompt_cap = kBeamPassPromptCap,
          .prompt_tail = prompt_tail_text(previous_text, kChunkPromptTail)};
}

PassResult<engine::WindowText> WhisperEngine::transcribe_chunk_beam(Samples samples,
                                                                    std::optional<std::string_view> previous_text,
                                                                    bool window_continues, RecordingLanguage& language,
                                                                    int audio_ctx) const {
  // An empty window is a success with no text; the model is not run.
  if (samples.empty()) return engine::WindowText();
  PassSpec spec = beam_window_spec(previous_text);
  spec.audio_ctx = audio_ctx;
  auto segments = run_pass(samples, spec, language);
  // Only a pass with a shortened encoder is repeated, and only once: the second result is taken
  // without this test. A failed first pass skips the repeat and is returned as an error below.
  if (segments && audio_ctx > 0 && decoding_ran_away(*segments, seconds_in(samples))) {
    kWhisperLog.warn(
        "The decoding ran away with the encoder sized to the take ({} positions for {:.1f}s); recognising it again "
        "with the whole window",
        audio_ctx, seconds_in(samples));
    spec.audio_ctx = 0;
    segments = run_pass(samples, spec, language);
  }
  if (!segments) return std::unexpected(segments.error());
  // The segments are joined before filtering, so the filter sees the window's text as a whole; the
  // timestamped pass filters segment by segment instead.
  std::string text =
      recognition_filters::filter_hallucinations(join_segment_texts(*segments), window_continues, medical_fixes());
  kWhisperLog.info("Final chunk transcribed: {} chars, {} segments", text.size(), segments->size());
  // Must run before the text is moved into the result. The times are matched to the filtered text,
  // not to the raw segments' wording.
  auto times = word_times_of(text, *segments);
  return engine::WindowText(std::move(text), std::move(times));
}

PassResult<std::vector<engine::TimedSegment>> WhisperEngine::transcribe_timestamped_chunk(
    Samples samples, std::optional<std::string_view> previous_text, std::uint64_t offset_ms,
    std::uint64_t drop_before_ms, bool window_continues, RecordingLanguage& language) const {
  if (samples.empty()) return std::vector<engine::TimedSegment>{};
  PassSpec spec = beam_window_spec(previous_text);
  spec.word_split_segments = true;
  auto decoded = run_pass(samples, spec, language);
  if (!decoded) return std::unexpected(decoded.error());

  // Multiplying first keeps the fraction of a second: half of kSampleRate samples gives 500 ms,
  // while dividing first would give 0.
  const std::uint64_t window_ms = static_cast<std::uint64_t>(samples.size()) * 1000 / kSampleRate;
  std::vector<engine::TimedSegment> kept;
  for (const DecodedSegment& segment : *decoded) {
    // Worked out for each segment from its own end time, because the filter below runs per segment
    // and window_continues describes the window as a whole.
    const bool at_window_end = segment_at_window_end(window_continues, segment.end_ms, window_ms);
    std::string text(text::trim_white_space(
        recognition_filters::filter_hallucinations(segment.text, at_window_end, medical_fixes())));
    // A segment that filtering and trimming leave empty gets no entry, so the result can be empty
    // although the decoding succeeded.
    if (text.empty()) continue;
    // Segment times count from the start of the window; offset_ms and drop_before_ms relate them
    // to the recording. An empty result means that the segment is left out.
    auto placed = place_window_segment(std::move(text), segment.start_ms, segment.end_ms, offset_ms, drop_before_ms);
    if (placed) kept.push_back(std::move(*placed));
  }
  kWhisperLog.info("Timestamped chunk transcribed: {} segments", kept.size());
  return kept;
}

engine::EngineResult<std::string> WhisperEngine::transcribe_with_progress(
    Samples samples, const engine::ProgressReporter& progress) const {
  // A new object for each call, so a language found in one recording does not carry over to the
  // next.
  RecordingLanguage language;
  return engine::with_display_error(recognise_with_progress(samples, beam_window_pass(*this, language), progress));
}

engine::EngineResult<std::vector<engine::TimedSegment>> WhisperEngine::transcribe_timestamped(Samples samples) const {
  RecordingLanguage language;
  // The callback holds the local language by reference, so it must not be kept beyond this call.
  // Errors are converted for display once, out here, after the windows have passed theirs up
  // unchanged.
  return engine::with_display_error(recognise_timestamped(
      samples, [this, &language](Samples window, std::optional<std::string_view> previous_text, std::uint64_t offset_ms,
                                 std::uint64_t drop_before_ms, bool window_continues) {
        return transcribe_timestamped_chunk(window, previous_text, offset_ms, drop_before_ms, window_continues,
                                            language);
      }));
}

}  // namespace ferrowhistle::whisper
