/*
 * Checks the JSON of a progress report and the events that carry it, from the engine's own
 * fraction through a reporter to the payload captured by an in-memory shell.
 */
#include "services/dictation/transcription_progress.h"

#include <gtest/gtest.h>

#include "support/platform/memory_shell.h"

namespace ferrowhistle::dictation {
namespace {

// The float must not be widened on its way out: 0.15F as a double would print a long tail of
// digits.
TEST(TranscriptionProgressJson, ShortestFormOfTheFloatAndNullText) {
  EXPECT_EQ(to_json({0.15F, std::string("Transcribing...")}).dump(),
            R"({"progress":0.15,"partial_text":"Transcribing..."})");
  EXPECT_EQ(to_json({-1.0F, std::nullopt}).dump(), R"({"progress":-1.0,"partial_text":null})");
  EXPECT_EQ(to_json({1.0F, std::nullopt}).dump(), R"({"progress":1.0,"partial_text":null})");
}

TEST(TranscriptionProgressEvents, ReportersScaleTheEngineFraction) {
  platform::MemoryShell shell;
  emit_finalizing_progress(shell);
  // The full pass is squeezed into part of the bar: 0.5 stays 0.5 and 1.0 becomes 0.85, both
  // fitting 0.15 + 0.7 × fraction.
  const engine::ProgressReporter full = full_pass_progress_reporter(shell);
  full(0.5F, std::string_view("Chunk 1 of 2"));
  full(1.0F, std::nullopt);
  finalizer_progress_reporter(shell)(0.0F, std::nullopt);

  const auto events = shell.events();
  ASSERT_EQ(events.size(), 4u);
  for (const auto& event : events) EXPECT_EQ(event.name, "transcription-progress");
  EXPECT_EQ(events[0].payload.dump(), R"({"progress":0.1,"partial_text":"Finalizing transcription..."})");
  EXPECT_EQ(events[1].payload.dump(), R"({"progress":0.5,"partial_text":"Chunk 1 of 2"})");
  EXPECT_EQ(events[2].payload.dump(), R"({"progress":0.85,"partial_text":null})");
  EXPECT_EQ(events[3].payload.dump(), R"({"progress":0.1,"partial_text":null})");
}

}  // namespace
}  // namespace ferrowhistle::dictation
