/*
 * Sets the auto-paste switch with an atomic release store, which needs no lock.
 */
#include "services/paste/paste_state.h"

#include "services/paste/auto_paste.h"

namespace ferrowhistle::paste {

void set_auto_paste_enabled(PasteState& paste, bool enabled) {
  paste.auto_paste_enabled.store(enabled, std::memory_order_release);
}

}  // namespace ferrowhistle::paste
