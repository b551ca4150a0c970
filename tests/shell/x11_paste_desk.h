/*
 * Gathers the parts a paste needs into one struct and hands them out as a PasteDesk. The X11 parts
 * are opened while the struct is constructed, so the display has to be chosen before that. Opening
 * can leave a pointer null, and desk() dereferences all four, so check opened() first. The struct
 * owns the parts and has to outlive the desks made from it.
 */
#pragma once
// The paste desk of the X11 end-to-end tests: the real X11 parts on the test's display, Qt's
// clipboard, and paste state of the test's own.
#include <atomic>
#include <memory>
#include <string>

#include "core/task_runtime.h"
#include "platform/linux/x11/x11_accessibility.h"
#include "platform/linux/x11/x11_desktop_apps.h"
#include "platform/linux/x11/x11_input_events.h"
#include "platform/linux/x11/x11_synthetic_keys.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "shell/qt_clipboard.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::shell {

struct X11PasteParts {
  QtClipboard clipboard;
  std::unique_ptr<platform::X11DesktopApps> apps = platform::X11DesktopApps::open();
  std::unique_ptr<platform::X11SyntheticKeys> keys = platform::X11SyntheticKeys::open();
  std::unique_ptr<platform::X11InputEventCounters> counters = platform::X11InputEventCounters::open();
  std::unique_ptr<platform::X11Accessibility> accessibility = platform::X11Accessibility::open();
  platform::MemoryShell shell;
  paste::PasteState paste;
  // These four references are short names for parts of paste, not state of their own. They must
  // stay declared after it, since members are initialised in order.
  paste::PasteTargetState& targets = paste.targets;
  paste::ClipboardState& clipboard_state = paste.clipboard_state;
  paste::DictationRecord& dictation = paste.dictation;
  AsyncMutex& lock = paste.lock;
  TaskRuntime runtime{1, 1};

  bool opened() const { return apps && keys && counters && accessibility; }
  // The field reader is the one part the caller supplies, so each test can decide what the focused
  // field appears to hold.
  paste::PasteDesk desk(platform::FocusedFieldReader& fields) {
    return paste::PasteDesk{.apps = *apps,
                            .clipboard = clipboard,
                            .keys = *keys,
                            .input_events = *counters,
                            .fields = fields,
                            .accessibility = *accessibility,
                            .shell = shell,
                            .clock = runtime.clock(),
                            .targets = targets,
                            .clipboard_state = clipboard_state,
                            .dictation = dictation,
                            .lock = lock,
                            .main_window_position = paste.main_window_position};
  }
};

}  // namespace ferrowhistle::shell
