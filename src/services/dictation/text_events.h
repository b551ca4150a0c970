#pragma once
#include <string>
#include <string_view>

#include "core/page_event.h"

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::dictation {

// Sends `event` to every window with `text` as its JSON string payload.
void emit_text_event(platform::Shell& shell, const pages::Event<std::string>& event, std::string_view text);

}  // namespace ferrowhistle::dictation
