#pragma once
// Every event the core sends to the pages, gathered from the declarations beside their senders, for
// the pages' generated types and the test hook that replays events by name.
#include <optional>
#include <span>
#include <string_view>

#include "core/page_event.h"

namespace ferrowhistle::commands {

std::span<const pages::EventDescription> page_events();
std::optional<pages::EventDescription> find_page_event(std::string_view name);

}  // namespace ferrowhistle::commands
