#pragma once
// Turning one stopped take into its result: audio preparation, recognition with the main
// engine, the outcome checks, optional speaker labels, clean-up, the history record and the
// audit entry, with progress events along the way. Pastes nothing.
#include <expected>
#include <string>

#include "core/clock.h"
#include "services/dictation/post_stop_take.h"
#include "services/dictation/transcription_result.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kEngineNotInitializedText = "Engine not initialized";

struct PipelineFailure {
  std::string text;
  // The take failed after its audio was captured for a reason other than holding no speech:
  // the caller keeps the samples as an untranscribed take.
  bool keep_take = false;
};

// Blocks its thread; runs once per stop. The samples stay in `take`, so that a failed take can
// still be kept. `clock` paces the wait for a busy engine.
std::expected<TranscriptionResult, PipelineFailure> run_post_stop_pipeline(PostStopTake& take, Clock& clock);

// The take's audio for the speaker-label engine: noise-suppressed at 48 kHz, resampled to 16 kHz,
// high-passed and normalised, not trimmed. The error is the resampler's text.
std::expected<std::vector<float>, std::string> speaker_label_audio(std::span<const float> samples, std::uint32_t rate);

}  // namespace ferrowhistle::dictation
