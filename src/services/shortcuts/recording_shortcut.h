#pragma once
// The recording shortcut: its registration with the global-shortcut facility, forwarding each key
// press to the dictation area's presses (which own what a press does to the take), and replacing the
// shortcut at run time.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/page_event.h"
#include "services/shortcuts/shortcut.h"
#include "util/guarded.h"

namespace ferrowhistle {
namespace platform {
class GlobalShortcuts;
}  // namespace platform

// What runs the shortcuts, or the triggers the desktop assigned them, changed after start (a
// desktop portal that started after the program): the pages ask again.
inline constexpr pages::Event<void> kDesktopShortcutsChangedEvent{"desktop-shortcuts-changed"};

inline constexpr std::string_view kDefaultRecordingShortcut = "CommandOrControl+Shift+Space";
inline constexpr std::string_view kQuickRecallShortcut = "CommandOrControl+Shift+V";
inline constexpr std::string_view kDesktopRunsTheShortcut =
    "Your desktop runs this shortcut. To change it, use your desktop's keyboard settings.";

class RecordingShortcut {
 public:
  // `pressed` runs on the facility's thread for each press of the key (not its release): it only
  // hands the press on.
  RecordingShortcut(platform::GlobalShortcuts& shortcuts, std::function<void()> pressed);

  // "Failed to register shortcut: {}" when the facility refuses.
  std::expected<void, std::string> register_shortcut(const shortcuts::Shortcut& shortcut);
  // The body of change_global_shortcut.
  std::expected<void, std::string> change_global_shortcut(std::string_view text);

  // The shortcut's text as last set (the default until a change); shared with the heartbeat
  // marker's thread, which outlives this object.
  std::string text() const { return text_->get(); }
  std::shared_ptr<Guarded<std::string>> shared_text() const { return text_; }

 private:
  platform::GlobalShortcuts& shortcuts_;
  std::function<void()> pressed_;
  std::shared_ptr<Guarded<std::string>> text_ =
      std::make_shared<Guarded<std::string>>(std::string(kDefaultRecordingShortcut));
};

}  // namespace ferrowhistle
