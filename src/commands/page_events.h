#pragma once
// Every event the core sends to the pages, gathered at build time from the declarations beside their
// senders (list_page_events.cmake), for the pages' generated types, the test hook that replays events
// by name and the in-memory shell, which refuses an event the pages do not know.
#include <optional>
#include <span>
#include <string_view>

#include "core/page_event.h"

namespace ferrowhistle::commands {

std::span<const pages::EventDescription> page_events();
std::optional<pages::EventDescription> find_page_event(std::string_view name);

}  // namespace ferrowhistle::commands
