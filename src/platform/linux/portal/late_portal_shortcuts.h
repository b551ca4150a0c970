#pragma once
// Global shortcuts on a Wayland session whose desktop portal was not running when the program
// started: at login it often starts beside the program, or only once something asks for it. The
// shortcuts go through `fallback` until the portal runs and offers global shortcuts, then through
// the portal for the rest of the run. Nothing here waits on the caller's thread.
#include <memory>
#include <vector>

#include "platform/global_shortcuts.h"
#include "platform/linux/portal/portal_global_shortcuts.h"

namespace ferrowhistle::platform {

class LatePortalShortcuts final : public GlobalShortcuts {
 public:
  // Nothing without a session bus; `fallback` is taken only when it opens. Asks the portal once
  // (which starts it where the bus knows how) and again each time its name appears on the bus.
  static std::unique_ptr<LatePortalShortcuts> open(std::unique_ptr<GlobalShortcuts>& fallback,
                                                   std::vector<PortalShortcut> shortcuts, DesktopShortcutName name);
  ~LatePortalShortcuts() override;

  std::expected<void, std::string> register_chord(const KeyChord& chord, Handler handler) override;
  std::expected<void, std::string> unregister_chord(const KeyChord& chord) override;
  bool is_registered(const KeyChord& chord) override;
  void unregister_all() override;
  std::optional<std::string> assigned_trigger(const KeyChord& chord) override;
  ShortcutRunner runner() override;
  // Also when the portal takes over; the registrations made until then stay with the fallback,
  // which lets them go: the listener registers them again.
  void on_changed(std::function<void()> changed) override;

  struct Impl;

 private:
  explicit LatePortalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferrowhistle::platform
