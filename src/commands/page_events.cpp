/*
 * Gives the declared page events as one list, or finds one by exact name with a linear search; an
 * unknown name yields nullopt.
 */
#include "commands/page_events.h"

#include <algorithm>

#include "page_event_list.h"

namespace ferrowhistle::commands {

std::span<const pages::EventDescription> page_events() { return kDeclaredPageEvents; }

std::optional<pages::EventDescription> find_page_event(std::string_view name) {
  const auto it = std::ranges::find(kDeclaredPageEvents, name, &pages::EventDescription::name);
  if (it == kDeclaredPageEvents.end()) return std::nullopt;
  return *it;
}

}  // namespace ferrowhistle::commands
