/*
 * Passes the pages' switch on to the expander, lending it the paste desk's facilities so that
 * expansions and pastes share one lock and clipboard state.
 */
#include "services/global_expander/expander_switch.h"

#include "platform/display_session.h"
#include "services/global_expander/global_expander.h"
#include "services/paste/paste_desk.h"

namespace ferrowhistle::global_expander {

std::expected<void, std::string> switch_global_expander(GlobalExpander& expander, const DatabaseSlot& db,
                                                        paste::PasteDesk& desk, platform::InputMonitor& monitor,
                                                        platform::DisplaySession session, bool enabled) {
  // The expander copies these references when it starts, so their targets must outlive its
  // threads, not just this call.
  const ExpanderDesk expander_desk{
      .monitor = monitor,
      .clipboard = desk.clipboard,
      .keys = desk.keys,
      .clock = desk.clock,
      .clipboard_state = desk.clipboard_state,
      .paste_lock = desk.lock,
      .typing_hidden = session == platform::DisplaySession::Wayland,
  };
  // With typing hidden, switching on returns an error; switching off still works.
  return expander.toggle(db, expander_desk, enabled);
}

// Stays true after switching off until the monitor thread's run returns.
bool global_expander_running(const GlobalExpander& expander) { return expander.is_running(); }

std::expected<void, std::string> refresh_global_expander(GlobalExpander& expander, const DatabaseSlot& db) {
  return expander.refresh(db);
}

}  // namespace ferrowhistle::global_expander
