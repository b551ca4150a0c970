#pragma once
// Everything a paste command works with: the desktop's facilities, the one clock, and the paste
// area's state. Only named here; the paste implementations include what they use.
#include <chrono>
#include <optional>

#include "util/guarded.h"

namespace ferrowhistle {
class AsyncMutex;
class Clock;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Accessibility;
class Clipboard;
class DesktopApps;
class FocusedFieldReader;
class InputEventCounters;
class Shell;
class SyntheticKeys;
struct PhysicalPosition;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::paste {

struct BlankSelection;
struct ClipboardAccess;
struct ClipboardState;
struct DictationRecord;
struct Keyboard;
struct PasteTargetState;

// A wait of `quiet` on a quiet machine, longer (up to four times) while more processes wait to run
// than there are processors: busy programs answer late.
std::chrono::milliseconds scaled_by_load(std::chrono::milliseconds quiet, double load_per_processor);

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
  // The processes waiting to run per processor, which every wait for another program scales with;
  // none: a quiet machine.
  double (*processor_load)() = nullptr;

  // How long to wait for another program where `quiet` is enough on a quiet machine.
  std::chrono::milliseconds bound(std::chrono::milliseconds quiet) const;
  ClipboardAccess clipboard_access() const;
  Keyboard keyboard() const;
  BlankSelection blank_selection() const;
};

}  // namespace ferrowhistle::paste
