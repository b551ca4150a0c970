#pragma once
// The text form of a global shortcut ("CommandOrControl+Shift+Space") and its parsed value.
#include <expected>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.h"

namespace ferrowhistle::shortcuts {

using platform::kControl;
using platform::kOption;
using platform::kShift;
using platform::kSuper;
// The parsed value is what the global-shortcut facility takes.
using Shortcut = platform::KeyChord;

// Errors: "Empty shortcut string", "Unknown key: {}", "No key specified in shortcut",
// "At least one modifier key is required".
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// "CommandOrControl+Shift+Space" -> "Ctrl+Shift+Space", for messages: the key names of this desktop.
std::string display_shortcut(std::string_view text);
std::string normalize_modifier_name(std::string_view piece);

}  // namespace ferrowhistle::shortcuts
