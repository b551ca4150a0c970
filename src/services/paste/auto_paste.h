#pragma once
// The auto-paste switch the pages set, for callers that need nothing else of the paste area.

namespace ferrowhistle::paste {

struct PasteState;

// Whether a shortcut take's text goes into the front application.
void set_auto_paste_enabled(PasteState& paste, bool enabled);

}  // namespace ferrowhistle::paste
