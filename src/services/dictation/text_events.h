#pragma once
#include <string_view>

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::dictation {

// Sends `event` to every window with `text` as its JSON string payload.
void emit_text_event(platform::Shell& shell, std::string_view event, std::string_view text);

}  // namespace ferrowhistle::dictation
