#pragma once
// The text form of a global shortcut ("CommandOrControl+Shift+Space") and its parsed value.
#include <expected>
#include <string>
#include <string_view>

namespace ferrowhistle::shortcuts {

enum Modifier : unsigned { kCommand = 1, kControl = 2, kOption = 4, kShift = 8 };

struct Shortcut {
  unsigned modifiers = 0;
  std::string key;  // canonical key name: "a".."z", "0".."9", "f1".."f12", "space", "return", "minus", ...
  bool operator==(const Shortcut&) const = default;
};

// Errors: "Empty shortcut string", "Unknown key: {}", "No key specified in shortcut",
// "At least one modifier key is required".
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// "CommandOrControl+Shift+Space" -> "Cmd+Shift+Space", for messages.
std::string display_shortcut(std::string_view text);
std::string normalize_modifier_name(std::string_view piece);

}  // namespace ferrowhistle::shortcuts
