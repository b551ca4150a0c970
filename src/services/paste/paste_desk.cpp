#include "services/paste/paste_desk.h"

#include "services/paste/clipboard_restore.h"
#include "services/paste/field_fingerprint.h"
#include "services/paste/key_strokes.h"

namespace ferrowhistle::paste {

ClipboardAccess PasteDesk::clipboard_access() const { return {clipboard, clock, clipboard_state}; }
Keyboard PasteDesk::keyboard() const { return {keys, clock}; }
BlankSelection PasteDesk::blank_selection() const { return {apps, fields, keyboard()}; }

}  // namespace ferrowhistle::paste
