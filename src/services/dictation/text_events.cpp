#include "services/dictation/text_events.h"

#include <string>

#include "platform/shell.h"
#include "util/utf8.h"

namespace ferrowhistle::dictation {

void emit_text_event(platform::Shell& shell, const pages::Event<std::string>& event, std::string_view text) {
  // A payload must be valid UTF-8 to be serialised; error texts from the system may not be.
  shell.emit_all(event, utf8::sanitize(text));
}

}  // namespace ferrowhistle::dictation
