#pragma once
// Everything a paste command works with: the desktop's facilities, the one clock, and the paste
// area's state.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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
#include "services/paste/field_fingerprint.h"
#include "services/paste/key_strokes.h"
#include "services/paste/paste_targets.h"
#include "util/guarded.h"

namespace ferrowhistle::paste {

// The last hotkey paste, kept for "scratch that".
struct LastDictation {
  std::optional<std::uint64_t> expected_events;  // nothing when the desktop counts no input
  TargetApp target;
  std::optional<FieldFingerprint> fp_before;
  std::optional<FieldFingerprint> fp_after;
  std::chrono::steady_clock::time_point pasted_at;
  std::uint64_t chars = 0;
  std::uint64_t seq = 0;
  // Its last characters, for the space in front of the next take where the field cannot be read.
  std::string ending;
};

// What the last hotkey paste did beside its outcome, for the pill: whether the text waits on the
// clipboard (also when the paste failed), and what else there is to say.
struct PasteReport {
  bool on_clipboard = false;
  std::optional<std::string> note;  // "Title: detail", as the pill shows it
  bool operator==(const PasteReport&) const = default;
};

struct DictationRecord {
  Guarded<std::optional<LastDictation>> last;
  std::atomic<std::uint64_t> sequence{0};
  Guarded<PasteReport> report;
};

struct PasteDesk {
  platform::DesktopApps& apps;
  platform::Clipboard& clipboard;
  platform::SyntheticKeys& keys;
  platform::InputEventCounters& input_events;
  platform::FocusedFieldReader& fields;
  platform::Accessibility& accessibility;
  platform::Shell& shell;
  Clock& clock;
  PasteTargetState& targets;
  ClipboardState& clipboard_state;
  DictationRecord& dictation;
  AsyncMutex& lock;
  Guarded<std::optional<platform::PhysicalPosition>>& main_window_position;
  // A Wayland session: synthetic keys reach only the X11 windows among its programs.
  bool keys_reach_x11_only = false;
  // The compositor gives the clipboard only to the program with the focus, which this one never
  // takes: the text is typed instead of pasted with Ctrl+V.
  bool paste_by_typing = false;
  // Where keys go to whatever has the focus and no X11 window is in front: the accessibility bus's
  // programs, whose focused one names the paste and is checked by "scratch that". None elsewhere.
  platform::DesktopApps* focused_programs = nullptr;

  ClipboardAccess clipboard_access() const { return {clipboard, clock, clipboard_state}; }
  Keyboard keyboard() const { return {keys, clock}; }
  BlankSelection blank_selection() const { return {apps, fields, keyboard()}; }
};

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

// The info line just before a paste keystroke: whether the target is in front and the clipboard's
// counts ("paste #3 (hotkey): activated=true frontmost_matches=...").
void log_before_keystroke(PasteDesk& desk, std::string_view what, const TargetApp& target,
                          std::int64_t count_after_write);

}  // namespace ferrowhistle::paste
