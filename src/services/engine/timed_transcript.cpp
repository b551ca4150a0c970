/*
 * Tries the engine's timestamped pass and, if it fails or is empty, runs the plain pass over the
 * same samples. Only a failed or blank plain pass makes the whole call fail.
 */
#include "services/engine/timed_transcript.h"

#include "core/log.h"
#include "util/trim.h"

namespace ferrowhistle::engine {
namespace {
constexpr log::Logger kLog{"ferrowhistle::services::dictation::timed_transcript"};
}

std::expected<std::vector<TimedSegment>, std::string> transcribe_timestamped_with_fallback(const SpeechEngine& engine,
                                                                                           Samples samples) {
  auto timed = engine.transcribe_timestamped(samples);
  if (timed && !timed->empty()) return std::move(*timed);
  if (!timed) {
    // The timestamped error is only logged; a caller that gets a failure sees the plain pass's.
    kLog.warn("Timestamped transcript unavailable; falling back to full transcript timing: {}", timed.error());
  } else {
    kLog.warn("Timestamped transcript returned no segments; falling back to full transcript timing");
  }
  auto plain = engine.transcribe(samples);
  if (!plain) return std::unexpected(plain.error());
  const std::string_view text = text::trim_white_space(*plain);
  if (text.empty()) return std::unexpected("Full transcript fallback returned no text");
  // Multiplying before dividing keeps parts of a second: 8000 samples give 500 ms, where dividing
  // first would give 0.
  return std::vector<TimedSegment>{{std::string(text), 0, samples.size() * 1000 / 16000}};
}

}  // namespace ferrowhistle::engine
