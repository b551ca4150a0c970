/*
 * Finds the stored command a dictated take names. The cheap tests on the text come first, so an
 * empty or overlong take neither takes the database lock nor reads the rows.
 */
#include "services/voice_commands/matching.h"

#include <algorithm>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/voice_commands/phrase.h"

namespace ferrowhistle::voice_commands {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::voice_commands"};

}  // namespace

std::optional<std::string> match_voice_command(std::string_view text, DatabaseSlot& db) {
  const std::string take = strip_leading_fillers(text);
  if (take.empty()) return std::nullopt;
  // The words are joined by single spaces, so "sign off now" has two spaces and counts as three
  // words.
  if (static_cast<std::size_t>(std::count(take.begin(), take.end(), ' ')) + 1 > kMaxTakeWords) return std::nullopt;
  auto connection = db->lock();
  if (!*connection) return std::nullopt;
  auto commands = database::read_voice_command_rows(**connection);
  if (!commands) {
    kLog.warn("Could not load voice commands: {}", commands.error().display());
    return std::nullopt;
  }
  for (const database::VoiceCommand& command : *commands) {
    if (command.enabled && normalized_phrase(command.phrase) == take) return command.id;
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::voice_commands
