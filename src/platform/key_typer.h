#pragma once
// Typing text into the application that has the keyboard focus, as synthetic key presses that
// carry the characters themselves, whatever the keyboard layout.
#include <expected>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

class KeyTyper {
 public:
  virtual ~KeyTyper() = default;
  // Posts `text` (UTF-8, a few characters) to the focused application and returns once the
  // events are sent. Blocking; the error is the layer's text.
  virtual std::expected<void, std::string> type_unicode(std::string_view text) = 0;
};

}  // namespace ferrowhistle::platform
