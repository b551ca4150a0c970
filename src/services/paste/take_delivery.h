#pragma once
// How a take gets into the field of the program it is for, once that program is in front: through
// the clipboard and the paste key, or as keys on the routes that type. Each delivery answers how
// the text arrived, and what the user's clipboard and the pill are told on the way.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/focused_field.h"
#include "platform/synthetic_keys.h"
#include "services/paste/clipboard_restore.h"
#include "services/paste/dictation_record.h"
#include "services/paste/field_fingerprint.h"
#include "services/paste/paste_arrival.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_failure.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::paste {

// The take on its way into the field: where it goes, what it is with its spaces, and what the field
// held and the input counters said just before it went.
struct TakeInField {
  TargetApp target;
  std::string text;
  std::optional<platform::FocusedField> field_before;
  std::optional<FieldFingerprint> fp_before;
  std::optional<platform::InputEventCounts> counts_before;
};

// How the text reached the field, as its delivery saw it.
struct Delivery {
  Arrival arrival = Arrival::Arrived;
  std::optional<FieldFingerprint> fp_after;  // the field once it took the text, where that proves it
  std::uint64_t key_presses = 1;             // as the input counters count them
};
// A delivery's answer: how the text arrived, nothing when the desktop took no key at all, or why
// it did not go.
using Delivered = std::expected<std::optional<Delivery>, PasteFailure>;

// Through the clipboard and the paste key. The user's clipboard goes back only once the target has
// the text (a busy program reads the clipboard late), so the delivery waits for it to arrive; a
// second copy a repeated paste key left is taken out again.
Delivered deliver_by_clipboard(PasteDesk& desk, const TakeInField& take);
// The routes that type into whatever has the focus. The text goes in as keys, in rounds the field
// takes in; a long text, or one with characters the keys cannot make, goes through the clipboard
// and one paste where the clipboard reaches the program, and is never typed with characters
// missing. `unspaced` is the take as written to the clipboard; `into_focus`: no program was
// brought forward, and a desktop that takes no key leaves the text copied.
Delivered deliver_typed(PasteDesk& desk, PasteTicket& ticket, const TakeInField& take, std::string_view unspaced,
                        bool into_focus);

// The clipboard holds the take as it was written before the field was looked at: the take with its
// spaces goes there in its place.
void write_spaced_take(PasteDesk& desk, PasteTicket& ticket, std::string_view take, std::string_view spaced);
// The user held `held` down past the wait for it: no key was sent, the text stays on the clipboard
// where the clipboard reaches the program (else it is in Ferrowhistle) and the pill says why.
PasteFailure held_back(PasteDesk& desk, const PasteTicket& ticket, bool clipboard_reaches,
                       const platform::HeldModifiers& held);
// A paste whose text did not arrive: the text stays on the clipboard and the pill says so.
PasteFailure leave_on_clipboard(PasteDesk& desk, const PasteTicket& ticket, const std::string& app_name);
// Where the text is once the keys could not carry it.
std::string where_the_text_is(bool on_clipboard);
// One more thing for the pill to tell after a paste that worked.
void add_paste_note(DictationRecord& dictation, std::string_view note);

}  // namespace ferrowhistle::paste
