/*
 * Sorts recognised text into no words, built-in command, stored command or dictation, and builds
 * the results for the two commands. The first test that matches wins, so a built-in phrase hides a
 * stored command with the same words, and text without words never reaches the command lookup.
 */
#include "services/dictation/outcome_checks.h"

#include "core/log.h"
#include "services/voice_commands/matching.h"
#include "services/voice_commands/phrase.h"
#include "util/time_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

// Fills what both commands share; the text stays at its default, and each caller adds the one
// field that tells its command.
TranscriptionResult short_result(std::string source, double audio_length_secs) {
  TranscriptionResult result;
  result.id = uuid::new_v4();
  result.created_at = time_text::now_rfc3339_utc();
  result.source = std::move(source);
  result.audio_length_secs = audio_length_secs;
  return result;
}

}  // namespace

bool has_alphanumeric(std::string_view text) {
  // Steps by each character's length in bytes, so a letter of several bytes is tested whole: "é"
  // counts, "..." does not.
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (text::is_alphanumeric(c.ch)) return true;
    pos += c.len;
  }
  return false;
}

TakeOutcome check_take_outcome(std::string_view text, DatabaseSlot& database) {
  if (!has_alphanumeric(text)) {
    kLog.info("Decoded text has no words ({:?}); treating the take as no speech", text);
    return {TakeOutcomeKind::NoWords, std::nullopt};
  }
  if (voice_commands::is_builtin_phrase(text)) {
    kLog.info("Take is a scratch that command; nothing to paste");
    return {TakeOutcomeKind::Scratch, std::nullopt};
  }
  if (auto id = voice_commands::match_voice_command(text, database)) {
    kLog.info("Take is a custom voice command; nothing to paste");
    return {TakeOutcomeKind::VoiceCommand, std::move(id)};
  }
  // The defaults of TakeOutcome mean dictation with no command id.
  return {};
}

TranscriptionResult scratch_result(std::string source, double audio_length_secs) {
  TranscriptionResult result = short_result(std::move(source), audio_length_secs);
  result.scratch_command = true;
  return result;
}

TranscriptionResult voice_command_result(std::string source, double audio_length_secs, std::string command_id) {
  TranscriptionResult result = short_result(std::move(source), audio_length_secs);
  result.voice_command = std::move(command_id);
  return result;
}

}  // namespace ferrowhistle::dictation
