#pragma once
// The recording shortcut's second press, wired to the dictation area as the commands see it.
#include "commands/dispatcher.h"

namespace ferrowhistle::commands {

// Finishes a take started with the recording shortcut; leaves a take the window started to the
// window. Blocks its thread until the text is pasted or the take failed.
void finish_shortcut_take(CommandContext& context);

}  // namespace ferrowhistle::commands
