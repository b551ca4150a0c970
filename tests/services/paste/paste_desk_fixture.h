#pragma once
// The in-memory desktop a paste scenario runs on: applications with a front-application
// timeline, text fields that react to the posted keys, input counters, a clipboard, and the
// hand-driven clock that every sleep and delayed step goes through. The paste state is the
// fixture's own, not the process's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"

namespace ferrowhistle::paste {

using namespace std::chrono_literals;
using platform::Key;
using platform::KeyEvent;
using platform::KeyModifiers;

inline const TargetApp kNotes{"Notes", 301};
inline const TargetApp kMail{"Mail", 302};
inline const TargetApp kTerminal{"Terminal", 303};

class PasteDeskTest : public ::testing::Test {
 protected:
  PasteDeskTest() {
    for (const TargetApp& app : {kNotes, kMail, kTerminal}) apps.launch({app.name, app.pid});
    clipboard.copy_text("the user's own clipboard");
  }

  // The user works in `app`, typing into a field that holds `text`.
  void work_in(const TargetApp& app, std::string_view text = "Dear Sam, ") {
    apps.bring_to_front(app.pid);
    fields.set_field(app.pid, text);
  }
  // What the keys did, as compact text: "+V(cmd)@170" is a key down at 170 ms.
  std::string key_log() {
    std::string out;
    for (const auto& posted : keyboard.posted()) {
      if (!out.empty()) out += ' ';
      out += posted.event.down ? '+' : '-';
      switch (posted.event.key) {
        case Key::V:
          out += "V";
          break;
        case Key::Z:
          out += "Z";
          break;
        case Key::Backspace:
          out += "BS";
          break;
        case Key::LeftArrow:
          out += "Left";
          break;
        default:  // the voice-command step keys; a paste never presses them
          out += "?";
          break;
      }
      if (posted.event.modifiers.command) out += "(cmd)";
      if (posted.event.modifiers.shift) out += "(shift)";
      out += '@' + std::to_string(posted.at.count());
    }
    return out;
  }
  std::optional<LastDictation> last() { return dictation.last.get(); }

 public:  // cases in tables reach the desktop through the fixture
  testing::LogCapture logs;
  testing::ManualClock clock;
  platform::MemoryDesktopApps apps;
  platform::MemoryClipboard clipboard;
  platform::MemoryFields fields;
  platform::MemoryInputEvents input;
  platform::MemoryKeyboard keyboard{clock, apps, clipboard, fields, input};
  platform::MemoryAccessibility accessibility;
  platform::MemoryShell shell;
  PasteState paste;
  PasteTargetState& targets = paste.targets;
  ClipboardState& clipboard_state = paste.clipboard_state;
  DictationRecord& dictation = paste.dictation;
  AsyncMutex& lock = paste.lock;
  PasteDesk desk{.apps = apps,
                 .clipboard = clipboard,
                 .keys = keyboard,
                 .input_events = input,
                 .fields = fields,
                 .accessibility = accessibility,
                 .shell = shell,
                 .clock = clock,
                 .targets = targets,
                 .clipboard_state = clipboard_state,
                 .dictation = dictation,
                 .lock = lock,
                 .main_window_position = paste.main_window_position};
};

}  // namespace ferrowhistle::paste
