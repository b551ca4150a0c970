// The timestamped pass and its whole-audio fallback.
#include "services/engine/timed_transcript.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::engine {
namespace {

// Both passes answer with preset results and ignore the samples, so each case sets the two
// outcomes independently, and an end time of 1500 cannot come from the engine.
class ScriptedEngine final : public testing::StubSpeechEngine {
 public:
  EngineResult<std::vector<TimedSegment>> timed = std::vector<TimedSegment>{};
  EngineResult<std::string> plain = std::string(" hello ");
  EngineResult<std::string> transcribe(engine::Samples) const override { return plain; }
  EngineResult<std::vector<TimedSegment>> transcribe_timestamped(engine::Samples) const override { return timed; }
};

// Flattens segments or the error into one string, so a single comparison covers text, times and
// failure. Each segment is followed by a space, which is why the expected texts end in one.
std::string text_of(const std::expected<std::vector<TimedSegment>, std::string>& result) {
  if (!result) return "error: " + result.error();
  std::string out;
  for (const auto& s : *result) out += s.text + "@" + std::to_string(s.start_ms) + "-" + std::to_string(s.end_ms) + " ";
  return out;
}

TEST(TranscribeTimestampedWithFallback, Table) {
  // The fallback's end time follows from this length: 24,000 samples at 16,000 a second give 1500
  // ms.
  const std::vector<float> samples(24'000);  // 1.5 s
  const struct {
    const char* what;
    EngineResult<std::vector<TimedSegment>> timed;
    EngineResult<std::string> plain;
    std::string want;
    std::string logged;
  } cases[] = {
      {"segments pass through", std::vector<TimedSegment>{{"a", 0, 10}}, "unused", "a@0-10 ", ""},
      {"no segments: the plain text spans the audio", std::vector<TimedSegment>{}, " hello ", "hello@0-1500 ",
       "Timestamped transcript returned no segments; falling back to full transcript timing"},
      {"a failed pass: the plain text spans the audio", std::unexpected("no timing"), "hello", "hello@0-1500 ",
       "Timestamped transcript unavailable; falling back to full transcript timing: no timing"},
      {"the plain pass's error is given back", std::unexpected("no timing"), std::unexpected("broken"), "error: broken",
       ""},
      {"blank plain text", std::vector<TimedSegment>{}, " \n", "error: Full transcript fallback returned no text", ""},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, in place before the call, keeps an earlier case's warning
    // from satisfying a later one.
    ferrowhistle::testing::LogCapture log;
    ScriptedEngine engine;
    engine.timed = c.timed;
    engine.plain = c.plain;
    EXPECT_EQ(text_of(transcribe_timestamped_with_fallback(engine, samples)), c.want) << c.what;
    // An empty text means the log is not looked at for that case.
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.contains(spdlog::level::warn, c.logged)) << c.what;
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::engine
