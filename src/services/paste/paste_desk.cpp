/*
 * Builds the small views that the clipboard, key and selection helpers take from the desk's
 * members, and stretches waits by the processor load.
 */
#include "services/paste/paste_desk.h"

#include <algorithm>

#include "services/paste/clipboard_restore.h"
#include "services/paste/field_fingerprint.h"
#include "services/paste/key_strokes.h"

namespace ferrowhistle::paste {

std::chrono::milliseconds scaled_by_load(std::chrono::milliseconds quiet, double load_per_processor) {
  // With a quiet wait of 100 ms, a load of 0.3 gives 100 ms, 2.5 gives 250 ms and 9 gives 400 ms.
  const double scale = std::clamp(load_per_processor, 1.0, 4.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(quiet.count()) * scale));
}

std::chrono::milliseconds PasteDesk::bound(std::chrono::milliseconds quiet) const {
  // Without a load source, 0.0 is clamped up to 1, so the wait stays as given.
  return scaled_by_load(quiet, processor_load != nullptr ? processor_load() : 0.0);
}

ClipboardAccess PasteDesk::clipboard_access() const {
  return {clipboard, clock, clipboard_state, bound(kOwnerAnswerWait)};
}
Keyboard PasteDesk::keyboard() const { return {keys, clock}; }
BlankSelection PasteDesk::blank_selection() const { return {apps, fields, keyboard()}; }

}  // namespace ferrowhistle::paste
