// The recognition of a finished recording: beam search over the whole take when it fits one
// decode window, and timestamped segments. Longer recordings are cut into overlapping windows
// whose texts are joined at the seams; the window passes here are what that builds on.
#include <fmt/format.h>

#include "services/engine/engine_log.h"
#include "services/engine/hallucination_filter.h"
#include "services/engine/text_classes.h"
#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::kWhisperLog;

constexpr std::size_t kWindowSamples = 480000;             // 30 s
constexpr std::size_t kTimestampedSinglePassSamples = 1440000;  // 90 s
constexpr std::size_t kChunkPromptTail = 200;
constexpr std::uint64_t kSegmentMarginMs = 5000;

double seconds_of(Samples samples) { return static_cast<double>(samples.size()) / kSampleRate; }

// Until windowed recognition is in place a recording longer than one pass is refused rather than
// cut short.
EngineFailure too_long_for_one_pass() {
  return {EngineError::Transcription, "recordings longer than one decode window are not supported yet"};
}

PassSpec beam_window_spec(const PromptSource& source, std::optional<std::string_view> previous_text) {
  return {.sampling = Sampling::BeamSearch,
          .no_timestamps = false,
          .prompt = compose_chunk_prompt(source, previous_text, kBeamPassPromptCap, kChunkPromptTail)};
}

}  // namespace

PassResult<std::string> WhisperEngine::transcribe_chunk_beam(Samples samples, std::optional<std::string_view> previous_text,
                                                             bool window_continues) const {
  if (samples.empty()) return std::string();
  auto segments = run_pass(samples, beam_window_spec(prompt_source(), previous_text));
  if (!segments) return std::unexpected(segments.error());
  std::string text = engine::filter_hallucinations(join_segment_texts(*segments), window_continues);
  kWhisperLog.info("Final chunk transcribed: {} chars, {} segments", text.size(), segments->size());
  return text;
}

PassResult<std::vector<engine::TimedSegment>> WhisperEngine::transcribe_timestamped_chunk(
    Samples samples, std::optional<std::string_view> previous_text, std::uint64_t offset_ms, std::uint64_t drop_before_ms,
    bool window_continues) const {
  if (samples.empty()) return std::vector<engine::TimedSegment>{};
  PassSpec spec = beam_window_spec(prompt_source(), previous_text);
  spec.word_split_segments = true;
  auto decoded = run_pass(samples, spec);
  if (!decoded) return std::unexpected(decoded.error());

  const std::uint64_t window_ms = static_cast<std::uint64_t>(samples.size()) * 1000 / kSampleRate;
  std::vector<engine::TimedSegment> kept;
  for (const DecodedSegment& segment : *decoded) {
    const bool at_window_end = window_continues && segment.end_ms + kSegmentMarginMs >= window_ms;
    std::string text(engine::trim(engine::filter_hallucinations(segment.text, at_window_end)));
    if (text.empty()) continue;
    const std::uint64_t start = segment.start_ms + offset_ms;
    const std::uint64_t end = segment.end_ms + offset_ms;
    if (end <= start || start + (end - start) / 2 < drop_before_ms) continue;
    kept.push_back({std::move(text), start, end});
  }
  kWhisperLog.info("Timestamped chunk transcribed: {} segments", kept.size());
  return kept;
}

engine::EngineResult<std::string> WhisperEngine::transcribe_final(Samples samples) const {
  if (samples.empty()) return std::string();
  if (samples.size() > kWindowSamples) return too_long_for_one_pass().unexpected();
  kWhisperLog.info("Final transcription: single pass ({:.1f}s)", seconds_of(samples));
  auto text = transcribe_chunk_beam(samples, std::nullopt, false);
  if (!text) return text.error().unexpected();
  return std::move(*text);
}

engine::EngineResult<std::string> WhisperEngine::transcribe_with_progress(Samples samples,
                                                                          const engine::ProgressReporter& progress) const {
  if (samples.empty()) return std::string();
  if (samples.size() > kWindowSamples) return too_long_for_one_pass().unexpected();
  kWhisperLog.info("Progress transcription: beam-search single pass ({:.1f}s)", seconds_of(samples));
  if (progress) progress(0.5f, "Transcribing...");
  auto text = transcribe_chunk_beam(samples, std::nullopt, false);
  if (!text) return text.error().unexpected();
  if (progress) progress(1.0f, std::nullopt);
  return std::move(*text);
}

engine::EngineResult<std::vector<engine::TimedSegment>> WhisperEngine::transcribe_timestamped(Samples samples) const {
  if (samples.empty()) return std::vector<engine::TimedSegment>{};
  if (samples.size() > kTimestampedSinglePassSamples) return too_long_for_one_pass().unexpected();
  kWhisperLog.info("Timestamped transcription: single pass ({:.1f}s)", seconds_of(samples));
  auto segments = transcribe_timestamped_chunk(samples, std::nullopt, 0, 0, false);
  if (!segments) return segments.error().unexpected();
  return std::move(*segments);
}

}  // namespace ferrowhistle::whisper
