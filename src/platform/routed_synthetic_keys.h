#pragma once
// Synthetic keys sent the way that reaches the program in front: through the X11 route while an
// X11 window has the focus, otherwise through the first of the Wayland routes (in the order given)
// that the desktop lets through now, and through the X11 route when none does. A key sequence
// stays on the route its first key took, so no modifier is left held on another.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class RoutedSyntheticKeys final : public SyntheticKeys {
 public:
  RoutedSyntheticKeys(std::function<bool()> x11_window_in_front, std::unique_ptr<SyntheticKeys> x11,
                      std::vector<std::unique_ptr<SyntheticKeys>> wayland);
  bool post(const KeyEvent& event) override;
  bool press(Key key, KeyModifiers modifiers) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  bool reaches_wayland_windows() override;
  bool types_all_of(std::string_view text) override;
  std::optional<HeldModifiers> held_modifiers() override;

 private:
  SyntheticKeys& route();

  std::function<bool()> x11_window_in_front_;
  std::unique_ptr<SyntheticKeys> x11_;
  std::vector<std::unique_ptr<SyntheticKeys>> wayland_;
  std::mutex mutex_;
  SyntheticKeys* held_route_ = nullptr;
  int held_keys_ = 0;
};

// Where keys reach native Wayland programs through the desktop's own route, that route is the
// permission (the user gave it to the desktop); the X11 test stands for the X11 windows.
class RoutedKeysAccess final : public Accessibility {
 public:
  RoutedKeysAccess(SyntheticKeys& keys, std::unique_ptr<Accessibility> x11) : keys_(keys), x11_(std::move(x11)) {}
  bool can_reach_other_programs() override {
    return keys_.reaches_wayland_windows() || x11_->can_reach_other_programs();
  }
  bool ask_for_access() override { return can_reach_other_programs(); }

 private:
  SyntheticKeys& keys_;
  std::unique_ptr<Accessibility> x11_;
};

}  // namespace ferrowhistle::platform
