#pragma once
// Synthetic keys sent the way that reaches the program in front: through the X11 route while an
// X11 window has the focus, otherwise through the first of the Wayland routes (in the order given)
// that the desktop lets through now, and through the X11 route when none does. A key sequence
// stays on the route its first key took, so no modifier is left held on another.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class RoutedSyntheticKeys final : public SyntheticKeys {
 public:
  RoutedSyntheticKeys(std::function<bool()> x11_window_in_front, std::unique_ptr<SyntheticKeys> x11,
                      std::vector<std::unique_ptr<SyntheticKeys>> wayland);
  bool post(const KeyEvent& event) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  bool reaches_wayland_windows() override;

 private:
  SyntheticKeys& route();

  std::function<bool()> x11_window_in_front_;
  std::unique_ptr<SyntheticKeys> x11_;
  std::vector<std::unique_ptr<SyntheticKeys>> wayland_;
  std::mutex mutex_;
  SyntheticKeys* held_route_ = nullptr;
  int held_keys_ = 0;
};

}  // namespace ferrowhistle::platform
