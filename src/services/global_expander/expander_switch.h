#pragma once
// The pages' switch for the expander that types snippets in every program, for callers that need
// nothing else of it: the expander itself is only named here.
#include <expected>
#include <string>

#include "services/app_state/app_state.h"

namespace ferrowhistle::platform {
enum class DisplaySession;
class InputMonitor;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::paste {
struct PasteDesk;
}  // namespace ferrowhistle::paste

namespace ferrowhistle::global_expander {

class GlobalExpander;

// On, watching `monitor` and typing with the paste desk's clipboard, keys and lock; or off.
std::expected<void, std::string> switch_global_expander(GlobalExpander& expander, const DatabaseSlot& db,
                                                        paste::PasteDesk& desk, platform::InputMonitor& monitor,
                                                        platform::DisplaySession session, bool enabled);
bool global_expander_running(const GlobalExpander& expander);
// Reloads the triggers while running; does nothing while stopped.
std::expected<void, std::string> refresh_global_expander(GlobalExpander& expander, const DatabaseSlot& db);

}  // namespace ferrowhistle::global_expander
