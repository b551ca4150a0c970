#pragma once
// "transcription-progress": what the core tells the windows while a take or a file is being
// transcribed.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/page_event.h"
#include "services/engine/speech_engine.h"

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::dictation {

inline constexpr std::string_view kFinalizingText = "Finalizing transcription...";
inline constexpr std::string_view kWaitingText = "Waiting for the current transcription to finish...";
inline constexpr std::string_view kTranscribingText = "Transcribing...";
inline constexpr std::string_view kAddingSpeakerLabelsText = "Adding speaker labels...";
inline constexpr std::string_view kCleaningTranscriptText = "Cleaning transcript...";
// A take pressed before the speech engine was ready waits for it.
inline constexpr std::string_view kEngineGettingReadyText = "Loading local speech engine...";

// -1 marks a stage without a measurable share of the work; 0 to 1 is the share done.
struct TranscriptionProgress {
  float progress = 0.0F;
  std::optional<std::string> partial_text;

  friend bool operator==(const TranscriptionProgress&, const TranscriptionProgress&) = default;
};

// {"progress": shortest decimal of the 32-bit value, "partial_text": string or null}.
nlohmann::ordered_json to_json(const TranscriptionProgress& progress);

inline constexpr pages::Type kPartialText = pages::types::nullable(pages::types::text);
inline constexpr pages::Field kTranscriptionProgressFields[] = {{"progress", pages::types::number},
                                                                {"partial_text", kPartialText}};
inline constexpr pages::Event<TranscriptionProgress> kTranscriptionProgressEvent{
    "transcription-progress", pages::types::shape(kTranscriptionProgressFields)};

// Sends the event to every window. The shell drops what it cannot deliver; callers go on.
void emit_transcription_progress(platform::Shell& shell, const TranscriptionProgress& progress);
// (0.1, "Finalizing transcription...").
void emit_finalizing_progress(platform::Shell& shell);

// The engine's reports of a window take: 0.15 + 0.7 × fraction with the status text (or null).
engine::ProgressReporter full_pass_progress_reporter(platform::Shell& shell);
// The re-transcription with a finalizer engine: 0.1 + 0.7 × fraction.
engine::ProgressReporter finalizer_progress_reporter(platform::Shell& shell);

}  // namespace ferrowhistle::dictation
