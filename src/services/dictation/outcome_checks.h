#pragma once
// What a recognised take is before any clean-up: no words, a spoken "scratch that", a stored voice
// command, or dictation. Only dictation goes on; the two commands end the take with a short
// result that carries no text.
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/dictation/transcription_result.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kNoSpeechDetected = "No speech detected in recording";

enum class TakeOutcomeKind { NoWords, Scratch, VoiceCommand, Dictation };

struct TakeOutcome {
  TakeOutcomeKind kind = TakeOutcomeKind::Dictation;
  std::optional<std::string> voice_command;  // the matched command's id

  friend bool operator==(const TakeOutcome&, const TakeOutcome&) = default;
};

// At least one character that is alphabetic or numeric.
bool has_alphanumeric(std::string_view text);

// The three tests in order, each logged when it decides.
TakeOutcome check_take_outcome(std::string_view text, DatabaseSlot& database);

// The short results: new id, empty text, now, duration_ms 0.
TranscriptionResult scratch_result(std::string source, double audio_length_secs);
TranscriptionResult voice_command_result(std::string source, double audio_length_secs, std::string command_id);

}  // namespace ferrowhistle::dictation
