#pragma once
// The last two steps of a finished transcription: its record in the history and its entry in
// the audit log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/audit/edition_state.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::dictation {

// Every sentence for a transcript that was not saved begins with the first; the pages show such a
// warning as it stands.
inline constexpr std::string_view kHistoryNotSavedWarning = "This transcript could not be saved to the history.";
inline constexpr std::string_view kHistoryFullWarning =
    "This transcript could not be saved to the history: the disk is full. Free some space for the next ones.";
inline constexpr std::string_view kHistoryClosedWarning =
    "This transcript could not be saved to the history: the library is not open. Open Ferrowhistle to see why.";
inline constexpr std::string_view kTranscriptionCompleteEvent = "transcription_complete";
inline constexpr std::string_view kFileImportEvent = "file_import";

struct TranscriptionToSave {
  std::string id;
  std::string text;
  std::string source;
  std::int64_t duration_ms = 0;
  double audio_length_secs = 0.0;
  // None: the remembered paste target's name.
  std::optional<std::string> target_app = std::nullopt;
  // What the log line calls it: "dictation" or "import".
  std::string_view kind = "dictation";
  // Where the remembered paste target is read; none: there is none.
  paste::PasteTargetState* targets = nullptr;
};

// With an open connection, in one transaction: saves the record (created and updated now,
// `target_app` or else the remembered paste target's name as its target application) when
// `auto_save` is on, and appends the audit entry: `event_type` ("transcription_complete" or
// "file_import") with the current edition, the source, `duration_secs` and the number of words of
// the text. A save that fails, or that finds no library open, is logged at error level and answers
// the sentence that says so (kHistoryFullWarning for a full disk), so that the page does not take
// the dictation for saved; otherwise nothing. The audit entry is written whether or not the
// record was, and never fails towards the caller.
std::optional<std::string> save_and_audit_transcription(audit::EditionState& editions, const DatabaseSlot& db,
                                                        const TranscriptionToSave& entry, bool auto_save,
                                                        std::string_view event_type, double duration_secs);

// The spelled words that still occur (case-sensitive substring) in the final text.
std::vector<std::string> words_still_in(std::vector<std::string> spelled, std::string_view text);

// The result's warning with `second` added after a space; `second` alone when there was none.
std::string joined_warning(std::optional<std::string> first, std::string_view second);

}  // namespace ferrowhistle::dictation
