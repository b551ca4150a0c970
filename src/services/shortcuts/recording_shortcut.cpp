/*
 * Registers the recording shortcut with the global-shortcut facility and swaps it while the
 * program runs. A change is parsed first, so bad text leaves the present grab alone, and the old
 * shortcut is put back if the new one is refused. The shared text is set only once the wanted keys
 * are registered.
 */
#include "services/shortcuts/recording_shortcut.h"

#include "core/log.h"
#include "platform/global_shortcuts.h"

namespace ferrowhistle {
namespace {

constexpr log::Logger kLog{"ferrowhistle::app::recording_shortcut"};

}  // namespace

RecordingShortcut::RecordingShortcut(platform::GlobalShortcuts& shortcuts, std::function<void()> pressed)
    : shortcuts_(shortcuts), pressed_(std::move(pressed)) {}

std::expected<void, std::string> RecordingShortcut::register_shortcut(const shortcuts::Shortcut& shortcut) {
  auto registered =
      shortcuts_.register_chord(shortcut, [this](const platform::KeyChord&, platform::KeyState key_state) {
        // The callback holds a pointer to this object, which must therefore outlive the
        // registration.
        if (key_state == platform::KeyState::Pressed) pressed_();
      });
  if (!registered) return std::unexpected("Failed to register shortcut: " + registered.error());
  return {};
}

std::expected<void, std::string> RecordingShortcut::change_global_shortcut(std::string_view text) {
  const auto wanted = shortcuts::parse_shortcut(text);
  if (!wanted) return std::unexpected(wanted.error());
  const std::string old_text = text_->get();
  const auto old = shortcuts::parse_shortcut(old_text);
  // Where the desktop runs the shortcut, its trigger is the desktop's to change.
  if (old && *old != *wanted && shortcuts_.assigned_trigger(*old)) {
    return std::unexpected(std::string(kDesktopRunsTheShortcut));
  }
  // The same keys in another spelling, such as "Ctrl+Shift+Space" for the default, change only the
  // text and keep the grab. If those keys are not registered at present, the code goes on and
  // tries to register them.
  if (old && *old == *wanted && shortcuts_.is_registered(*old)) {
    text_->set(std::string(text));
    return {};
  }
  // The result is ignored, so an old shortcut that was never registered does not block the change.
  if (old) (void)shortcuts_.unregister_chord(*old);
  const auto registered = register_shortcut(*wanted);
  if (registered) {
    text_->set(std::string(text));
    kLog.info("Global shortcut changed to: {}", text);
    return {};
  }
  kLog.warn("Shortcut change to {} failed: {}", text, registered.error());
  if (old) {
    if (const auto restored = register_shortcut(*old)) {
      kLog.info("Restored previous shortcut: {}", old_text);
    } else {
      kLog.error("Could not restore previous shortcut {}: {}", old_text, restored.error());
    }
  }
  return std::unexpected("That shortcut could not be registered. It may be in use by another app. " +
                         shortcuts::display_shortcut(old_text) + " is still active.");
}

}  // namespace ferrowhistle
