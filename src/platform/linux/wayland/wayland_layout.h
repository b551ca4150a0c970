#pragma once
// The keyboard layout a Wayland compositor gives its programs (the keymap of the seat's keyboard),
// as far as keys typed by symbol can use it: a desktop that types a symbol finds a key that makes
// it, pressing Shift at most, and drops a symbol the layout does not have.
#include <cstdint>
#include <map>
#include <optional>

namespace ferrowhistle::platform {

// The characters that every group of the layout makes on some key, unshifted or with Shift alone,
// each with the keysym the layout makes it with (in its first group); Return is "\r", Tab "\t".
// Nothing when no Wayland display can be reached (the named one, else $WAYLAND_DISPLAY), its seat
// has no keyboard, or no keymap comes within the deadline.
std::optional<std::map<char32_t, std::uint32_t>> wayland_layout_characters(const char* display_name = nullptr);

}  // namespace ferrowhistle::platform
