#pragma once
// Synthetic keys through the desktop portal's remote desktop session, keyboard only, where a
// Wayland session offers it: they reach whatever has the keyboard focus, native Wayland programs
// included. The desktop asks the user once; the token it gives back to skip that question on later
// starts is kept in an owner-only file and never logged. Until the user has agreed (or after they
// refused or the desktop ended the session) every key fails, so nothing is reported as typed.
#include <filesystem>
#include <memory>

#include "platform/clipboard.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

// Evdev key codes (the keyboard's own, before any layout), as the portal takes them.
int evdev_keycode(Key key);

class PortalSyntheticKeys final : public SyntheticKeys {
 public:
  // Nothing without a session bus, or when the running portal offers no keyboard. The session is
  // asked for in the background; `token_folder` holds the restore token. A portal that is not
  // running yet is asked in the background as well (which starts it where the bus knows how), and
  // again each time its name appears: until it has a session, every key fails.
  static std::unique_ptr<PortalSyntheticKeys> open(std::filesystem::path token_folder);
  ~PortalSyntheticKeys() override;

  bool post(const KeyEvent& event) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  bool reaches_wayland_windows() override;
  // The characters of the desktop's keyboard layout (every group of it), unshifted or with Shift:
  // the desktop types a symbol only where its layout has a key for it.
  bool types_all_of(std::string_view text) override;
  // The clipboard within the same session, where the desktop enables it; `otherwise` serves
  // until then, and where it does not.
  std::unique_ptr<Clipboard> clipboard(std::unique_ptr<Clipboard> otherwise);
  // Whether the desktop has answered the request for a session (either way); for waiting in tests.
  bool settled() const;
  // Whether the portal ran and offered a keyboard when this was opened; if not, it may never.
  bool offered_at_open() const { return offered_at_open_; }

  struct Impl;

 private:
  PortalSyntheticKeys(std::unique_ptr<Impl> impl, bool offered_at_open);
  std::unique_ptr<Impl> impl_;
  bool offered_at_open_;
};

inline constexpr std::string_view kRestoreTokenAccount = "remote-desktop-restore-token";

}  // namespace ferrowhistle::platform
