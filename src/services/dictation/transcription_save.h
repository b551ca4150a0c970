#pragma once
// The last two steps of a finished transcription: its record in the history and its entry in
// the audit log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kHistoryNotSavedWarning = "This transcript could not be saved to the history.";
inline constexpr std::string_view kTranscriptionCompleteEvent = "transcription_complete";

struct TranscriptionToSave {
  std::string id;
  std::string text;
  std::string source;
  std::int64_t duration_ms = 0;
  double audio_length_secs = 0.0;
};

// With an open connection, saves the record (created and updated now, the remembered paste
// target's name as its target application) when `auto_save` is on. A failed save is logged at
// error level and answers kHistoryNotSavedWarning for the result, so that the page does not
// take the dictation for saved; otherwise nothing.
std::optional<std::string> save_transcription_to_history(const DatabaseSlot& db, const TranscriptionToSave& entry,
                                                         bool auto_save);

// "transcription_complete" with the current edition, the source, the audio length and the
// number of words of the final text. Never fails towards the caller.
void audit_transcription_complete(const DatabaseSlot& db, std::string_view source, double duration_secs,
                                  std::string_view text);

}  // namespace ferrowhistle::dictation
