#pragma once
// The recording shortcut's two presses, wired to the dictation area as the commands see it.
#include <expected>
#include <string>

#include "commands/dispatcher.h"

namespace ferrowhistle::commands {

// Starts a take for the shortcut (its text goes to another program); the error is for the user.
std::expected<void, std::string> start_shortcut_take(CommandContext& context);

// Finishes a take started with the recording shortcut; leaves a take the window started to the
// window. Blocks its thread until the text is pasted or the take failed.
void finish_shortcut_take(CommandContext& context);

}  // namespace ferrowhistle::commands
