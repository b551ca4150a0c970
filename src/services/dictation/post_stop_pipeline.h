#pragma once
// Turning one stopped take into its result: audio preparation, recognition with the main
// engine, the outcome checks, optional speaker labels, clean-up, the history record and the
// audit entry, with progress events along the way. Pastes nothing.
#include <expected>
#include <string>

#include "core/clock.h"
#include "platform/clipboard.h"
#include "platform/shell.h"
#include "services/audit/edition_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/dictation/post_stop_take.h"
#include "services/dictation/recognition_deadline.h"
#include "services/dictation/transcription_result.h"
#include "services/engine/cancel_state.h"
#include "services/paste/paste_state.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kEngineNotInitializedText = "Engine not initialized";
// A recognition past its deadline (recognition_deadline.h) that the engine abandoned when asked,
// and one it did not: that engine is left, and the next take loads a fresh one.
inline constexpr std::string_view kEngineTooSlowText =
    "The speech engine took too long, so this recording could not be transcribed.";
inline constexpr std::string_view kEngineStoppedAnsweringText =
    "The speech engine stopped answering, so this recording could not be transcribed.";

struct PipelineFailure {
  std::string text;
  // The take failed after its audio was captured for a reason other than holding no speech:
  // the caller keeps the samples as an untranscribed take.
  bool keep_take = false;
};

class PostStopPipeline {
 public:
  // `shell` gets the progress events; `clipboard` is what "%clipboard%" in a shortcut reads; the
  // paste area knows which program the record names; `cancels` ends a wait for a busy engine,
  // which `clock` paces; `limits` bounds the recognition.
  PostStopPipeline(platform::Shell& shell, platform::Clipboard& clipboard, paste::PasteState& paste,
                   cleanup::CleanupCaches& caches, audit::EditionState& editions, const engine::CancelState& cancels,
                   Clock& clock, RecognitionLimitsFor limits)
      : shell_(shell),
        clipboard_(clipboard),
        paste_(paste),
        caches_(caches),
        editions_(editions),
        cancels_(cancels),
        clock_(clock),
        limits_(std::move(limits)) {}

  // Blocks its thread; runs once per stop. The samples stay in `take`, so that a failed take can
  // still be kept.
  std::expected<TranscriptionResult, PipelineFailure> run(const PostStopTake& take) const;

 private:
  platform::Shell& shell_;
  platform::Clipboard& clipboard_;
  paste::PasteState& paste_;
  cleanup::CleanupCaches& caches_;
  audit::EditionState& editions_;
  const engine::CancelState& cancels_;
  Clock& clock_;
  RecognitionLimitsFor limits_;
};

// The take's audio for the speaker-label engine: noise-suppressed at 48 kHz, resampled to 16 kHz,
// high-passed and normalised, not trimmed. The error is the resampler's text.
std::expected<std::vector<float>, std::string> speaker_label_audio(std::span<const float> samples, std::uint32_t rate);

}  // namespace ferrowhistle::dictation
