#pragma once
// Whether a dictated take is a stored voice command: its words, after leading fillers, must be
// exactly the command's words. The stored commands are read for every take.
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle::voice_commands {

// Longer takes are dictation whatever is stored, so the commands are not read for them.
inline constexpr std::size_t kMaxTakeWords = 8;

// The id of the first enabled command (stored order) whose normalised phrase equals the take
// form of text; none when nothing matches, without a connection or when the read fails.
std::optional<std::string> match_voice_command(std::string_view text, DatabaseSlot& db);

}  // namespace ferrowhistle::voice_commands
