/*
 * Sends an event to the pages and, when it goes to all of them, also runs the core's listeners
 * registered under its name.
 */
#include "platform/shell.h"

namespace ferrowhistle::platform {

void Shell::emit_json_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) {
  deliver_all(event, payload);
  // Copies of the listeners, so one that calls listen and grows the list does not disturb this
  // round; the newcomer first hears the next event.
  std::vector<std::function<void()>> called;
  {
    auto listeners = listeners_.lock();
    for (const auto& [name, listener] : *listeners) {
      if (name == event.name) called.push_back(listener);
    }
  }
  // Called without the lock, so that a listener may emit or listen in turn.
  for (const auto& listener : called) listener();
}

void Shell::emit_json(std::string_view window, const pages::EventDescription& event,
                      const nlohmann::ordered_json& payload) {
  // Only the empty window name reaches the listeners; an event for one named window goes to its
  // page alone.
  if (window.empty()) {
    emit_json_all(event, payload);
  } else {
    deliver_to(window, event, payload);
  }
}

void Shell::listen(std::string_view event, std::function<void()> listener) {
  listeners_.lock()->emplace_back(std::string(event), std::move(listener));
}

}  // namespace ferrowhistle::platform
