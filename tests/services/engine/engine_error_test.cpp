#include <gtest/gtest.h>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::engine {
namespace {

TEST(EngineErrorTest, DisplayTexts) {
  const struct {
    EngineError kind;
    const char* detail;
    const char* expected;
  } cases[] = {
      {EngineError::ModelLoad, "no such file", "Failed to load model: no such file"},
      {EngineError::Transcription, "cancelled", "Transcription failed: cancelled"},
      {EngineError::InvalidAudio, "stereo input", "Invalid audio format: stereo input"},
      {EngineError::InvalidAudio, "", "Invalid audio format: "},
      // A sentence of its own, naming the file: the pages show it as it is.
      {EngineError::ModelDamaged, "/models/ggml-base.en.bin",
       "The speech model file is damaged: /models/ggml-base.en.bin. Delete this file and try again, and Ferrowhistle "
       "downloads the model afresh."},
      // Carries no payload: a detail must not leak into the text.
      {EngineError::NotInitialized, "ignored", "Model not initialized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(display(c.kind, c.detail), c.expected);
    EXPECT_EQ((EngineFailure{c.kind, c.detail}.display()), c.expected);
  }
}

TEST(EngineErrorTest, FailureConvertsToAnEngineResult) {
  const EngineResult<std::string> result = EngineFailure{EngineError::Transcription, "decoder state"}.unexpected();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Transcription failed: decoder state");
}

}  // namespace
}  // namespace ferrowhistle::engine
