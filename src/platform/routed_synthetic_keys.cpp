/*
 * Sends synthetic keys either to the X11 back end or to a Wayland one, chosen afresh for each call
 * while no key is held. Once a key is down, the choice is pinned until the last one is up, so that
 * a key is released where it was pressed. The mutex guards the held count and the pinned route,
 * and stays locked during the back end's call.
 */
#include "platform/routed_synthetic_keys.h"

#include <algorithm>

namespace ferrowhistle::platform {

RoutedSyntheticKeys::RoutedSyntheticKeys(std::function<bool()> x11_window_in_front, std::unique_ptr<SyntheticKeys> x11,
                                         std::vector<std::unique_ptr<SyntheticKeys>> wayland)
    : x11_window_in_front_(std::move(x11_window_in_front)), x11_(std::move(x11)), wayland_(std::move(wayland)) {}

// An X11 window in front takes priority; otherwise the first Wayland back end in the list that
// reaches windows is used, and X11 again if none does.
SyntheticKeys& RoutedSyntheticKeys::route() {
  if (x11_window_in_front_()) return *x11_;
  for (const auto& keys : wayland_) {
    if (keys->reaches_wayland_windows()) return *keys;
  }
  return *x11_;
}

bool RoutedSyntheticKeys::post(const KeyEvent& event) {
  const std::lock_guard lock(mutex_);
  // For Ctrl down, V down, V up, Ctrl up the count runs 1, 2, 1, 0. The route is chosen at the
  // first event and serves all four, even if another window comes to the front meanwhile.
  if (held_keys_ == 0 || held_route_ == nullptr) held_route_ = &route();
  const bool posted = held_route_->post(event);
  // A key up that failed still ends what it was meant to end.
  if (event.down && posted) ++held_keys_;
  // Stops at zero because a stray key up would otherwise leave -1, and the test for 0 above would
  // then keep an outdated route.
  if (!event.down) held_keys_ = std::max(0, held_keys_ - 1);
  return posted;
}

bool RoutedSyntheticKeys::press(Key key, KeyModifiers modifiers) {
  const std::lock_guard lock(mutex_);
  // The pinned route is left in place after the last key up, so the count has to be tested as well
  // as the pointer.
  return (held_keys_ > 0 && held_route_ != nullptr ? *held_route_ : route()).press(key, modifiers);
}

std::expected<void, std::string> RoutedSyntheticKeys::type_unicode(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return (held_keys_ > 0 && held_route_ != nullptr ? *held_route_ : route()).type_unicode(text);
}

bool RoutedSyntheticKeys::types_all_of(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return (held_keys_ > 0 && held_route_ != nullptr ? *held_route_ : route()).types_all_of(text);
}

std::optional<HeldModifiers> RoutedSyntheticKeys::held_modifiers() {
  const std::lock_guard lock(mutex_);
  return (held_keys_ > 0 && held_route_ != nullptr ? *held_route_ : route()).held_modifiers();
}

// Takes no lock, as it touches neither the held count nor the pinned route.
bool RoutedSyntheticKeys::reaches_wayland_windows() {
  for (const auto& keys : wayland_) {
    if (keys->reaches_wayland_windows()) return true;
  }
  return false;
}

}  // namespace ferrowhistle::platform
