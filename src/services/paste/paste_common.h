#pragma once
// What the paste implementations share: the desk with everything it names, the program in front, the input counters,
// the texts the pages show and the log line before a keystroke.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/async_mutex.h"
#include "core/clock.h"
#include "platform/clipboard.h"
#include "platform/desktop_apps.h"
#include "platform/desktop_services.h"
#include "platform/focused_field.h"
#include "platform/platform_words.h"
#include "platform/shell.h"
#include "platform/synthetic_keys.h"
#include "services/paste/clipboard_restore.h"
#include "services/paste/dictation_record.h"
#include "services/paste/field_fingerprint.h"
#include "services/paste/key_strokes.h"
#include "services/paste/paste_arrival.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::paste {

// The program in front: the X11 window, or else the accessibility bus's focused program.
std::optional<TargetApp> program_in_front(PasteDesk& desk);

// The three input counters summed; nothing when the desktop does not count input.
std::optional<std::uint64_t> input_event_total(platform::InputEventCounters& counters);

// Texts the pages show unchanged.
inline constexpr std::string_view kAccessibilityRequired =
    text::joined<"Typing into other apps needs ", platform::words::kTypingNeeds, ", which this session does not have.">;
inline constexpr std::string_view kClipboardRefused =
    "Could not put the text on the clipboard, so nothing was pasted. Your text is in Ferrowhistle.";
// The desktop's paste shortcut, as the messages name it.
inline constexpr std::string_view kPasteShortcut = "Ctrl+V";
std::string no_target_message();
std::string switch_back_message(std::string_view app_name);
std::string not_arrived_message(std::string_view app_name);

// Presses the paste key, then waits until the text has arrived in the program `pid`: its field
// changed from `field_before` (where it can be read), or, while the clipboard holds this program's
// own write (`ours_on_clipboard`), a program took the clipboard's text.
Arrival paste_and_confirm(PasteDesk& desk, std::int64_t pid, const std::optional<FieldFingerprint>& field_before,
                          bool ours_on_clipboard);

// The info line just before a paste keystroke: whether the target is in front and the clipboard's
// counts ("paste #3 (hotkey): activated=true frontmost_matches=...").
void log_before_keystroke(PasteDesk& desk, std::string_view what, const TargetApp& target,
                          std::int64_t count_after_write);

}  // namespace ferrowhistle::paste
