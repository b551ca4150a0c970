#include "platform/linux/wayland/wayland_virtual_keyboard.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "platform/display_session.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "virtual-keyboard-unstable-v1-client.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::platform::virtual_keyboard"};
// The compositor answers a round trip at once; one that does not within this is taken as gone.
constexpr std::chrono::milliseconds kRoundTripLimit = 2000ms;
// Key codes as the keymap numbers them (evdev codes plus 8). X11 programs behind the compositor
// see no code above 255.
constexpr std::uint32_t kFirstCode = 9;
constexpr std::uint32_t kLastCode = 255;
// Characters typed between two round trips: their key events fit the connection's buffer (a
// press and a release each), and the compositor has handled them before more are sent. Sent all
// at once, a long text overran the buffer and the compositor dropped the connection.
constexpr std::size_t kCharsPerRoundTrip = 32;

// The keys every keymap holds, at fixed codes: the modifiers, then one per Key.
constexpr xkb_keysym_t kControlSym = XKB_KEY_Control_L;
constexpr xkb_keysym_t kShiftSym = XKB_KEY_Shift_L;

xkb_keysym_t keysym_of(Key key) {
  switch (key) {
    case Key::V:
      return XKB_KEY_v;
    case Key::Z:
      return XKB_KEY_z;
    case Key::Backspace:
      return XKB_KEY_BackSpace;
    case Key::LeftArrow:
      return XKB_KEY_Left;
    case Key::RightArrow:
      return XKB_KEY_Right;
    case Key::UpArrow:
      return XKB_KEY_Up;
    case Key::DownArrow:
      return XKB_KEY_Down;
    case Key::Return:
      return XKB_KEY_Return;
    case Key::Tab:
      return XKB_KEY_Tab;
    case Key::Home:
      return XKB_KEY_Home;
    case Key::End:
      return XKB_KEY_End;
    case Key::B:
      return XKB_KEY_b;
    case Key::I:
      return XKB_KEY_i;
    case Key::U:
      return XKB_KEY_u;
  }
  return XKB_KEY_NoSymbol;
}

std::vector<xkb_keysym_t> fixed_keysyms() {
  std::vector<xkb_keysym_t> syms{kControlSym, kShiftSym};
  for (const Key key : {Key::V, Key::Z, Key::Backspace, Key::LeftArrow, Key::RightArrow, Key::UpArrow, Key::DownArrow,
                        Key::Return, Key::Tab, Key::Home, Key::End, Key::B, Key::I, Key::U}) {
    syms.push_back(keysym_of(key));
  }
  return syms;
}

// Only a line end and a tab are keys; any other control character would be a key the field acts
// on (Escape, Backspace, Delete), so it has none.
xkb_keysym_t keysym_for_char(char32_t ch) {
  if (ch == U'\n') return XKB_KEY_Return;
  if (ch == U'\t') return XKB_KEY_Tab;
  if (text::is_control(ch)) return XKB_KEY_NoSymbol;
  return xkb_utf32_to_keysym(static_cast<std::uint32_t>(ch));
}

// A keymap in which each keysym has a key of its own on its only level, with Control and Shift
// as modifiers.
std::string keymap_text(const std::vector<xkb_keysym_t>& syms) {
  std::string keycodes = "xkb_keycodes \"fw\" { minimum = 8; maximum = 255;\n";
  std::string symbols = "xkb_symbols \"fw\" {\n";
  char name[64];
  for (std::size_t i = 0; i < syms.size(); ++i) {
    const auto code = kFirstCode + static_cast<std::uint32_t>(i);
    keycodes += "<K" + std::to_string(code) + "> = " + std::to_string(code) + ";\n";
    if (xkb_keysym_get_name(syms[i], name, sizeof name) <= 0) std::snprintf(name, sizeof name, "0x%08x", syms[i]);
    symbols += "key <K" + std::to_string(code) + "> { [ " + name + " ] };\n";
  }
  symbols += "modifier_map Control { <K" + std::to_string(kFirstCode) + "> };\n";
  symbols += "modifier_map Shift { <K" + std::to_string(kFirstCode + 1) + "> };\n};\n";
  keycodes += "};\n";
  return "xkb_keymap {\n" + keycodes +
         "xkb_types \"fw\" { type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; }; };\n"
         "xkb_compat \"fw\" { interpret Any + AnyOf(all) { action = SetMods(modifiers = modMapMods, clearLocks); }; "
         "};\n" +
         symbols + "};\n";
}

std::uint32_t now_ms() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

struct WaylandVirtualKeyboard::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  xkb_context* xkb = nullptr;
  // The keysyms of the uploaded keymap, in code order from kFirstCode.
  std::vector<xkb_keysym_t> keymap_syms;
  std::uint32_t control_mask = 0;
  std::uint32_t shift_mask = 0;

  ~Connection() {
    if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
    if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
    if (xkb) xkb_context_unref(xkb);
  }

  bool broken() const { return wl_display_get_error(display) != 0; }

  // Sends what is queued, reads what came, and runs its handlers, waiting until `deadline` at most.
  bool dispatch_once(std::chrono::steady_clock::time_point deadline) const {
    if (wl_display_prepare_read(display) != 0) return wl_display_dispatch_pending(display) >= 0;
    const int fd = wl_display_get_fd(display);
    const auto remaining = [&] {
      return static_cast<int>(std::max<std::int64_t>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    while (wl_display_flush(display) < 0) {
      pollfd out{fd, POLLOUT, 0};
      if (errno != EAGAIN || ::poll(&out, 1, remaining()) <= 0) {
        wl_display_cancel_read(display);
        return false;
      }
    }
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, remaining()) <= 0) {
      wl_display_cancel_read(display);
      return false;
    }
    if (wl_display_read_events(display) < 0) return false;
    return wl_display_dispatch_pending(display) >= 0;
  }

  // Waits until the compositor has handled every request sent so far.
  bool round_trip() const {
    const auto deadline = std::chrono::steady_clock::now() + kRoundTripLimit;
    bool done = false;
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    while (!done && !broken()) {
      if (!dispatch_once(deadline)) break;
    }
    wl_callback_destroy(callback);
    if (!done) kLog.warn("the compositor is gone or did not answer within {} ms", kRoundTripLimit.count());
    return done && !broken();
  }

  // Makes `syms` the keyboard's keymap (the fixed keys first); false when it cannot be made or sent.
  bool upload_keymap(const std::vector<xkb_keysym_t>& syms) {
    const std::string text = keymap_text(syms);
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(xkb, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
      kLog.error("the virtual keyboard's keymap did not compile");
      return false;
    }
    char* full = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    control_mask = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    shift_mask = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    xkb_keymap_unref(keymap);
    if (full == nullptr) return false;
    // The compositor maps the file and reads it as a string up to its closing zero.
    const std::size_t size = std::strlen(full) + 1;
    const int fd = ::memfd_create("ferrowhistle-keymap", MFD_CLOEXEC);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < size;) {
      const ssize_t n = ::write(fd, full + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += static_cast<std::size_t>(n);
    }
    std::free(full);
    if (!written) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);  // the request carries its own copy
    keymap_syms = syms;
    return true;
  }

  std::uint32_t evdev_code(xkb_keysym_t sym) const {
    const auto at = std::find(keymap_syms.begin(), keymap_syms.end(), sym);
    return kFirstCode + static_cast<std::uint32_t>(at - keymap_syms.begin()) - 8;
  }

  void key(xkb_keysym_t sym, bool down) const {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), evdev_code(sym),
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  void modifiers(std::uint32_t depressed) const { zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, 0, 0); }
};

namespace {

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* c = static_cast<WaylandVirtualKeyboard::Connection*>(data);
  if (c->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (c->manager == nullptr && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    c->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

}  // namespace

namespace {

// The key's events with its modifiers around it, queued for the next flush.
void send_event(WaylandVirtualKeyboard::Connection& c, const KeyEvent& event) {
  const xkb_keysym_t sym = keysym_of(event.key);
  std::uint32_t mods = 0;
  if (event.modifiers.command) mods |= c.control_mask;
  if (event.modifiers.shift) mods |= c.shift_mask;
  if (event.down) {
    if (event.modifiers.command) c.key(kControlSym, true);
    if (event.modifiers.shift) c.key(kShiftSym, true);
    c.modifiers(mods);
    c.key(sym, true);
  } else {
    c.key(sym, false);
    if (event.modifiers.shift) c.key(kShiftSym, false);
    if (event.modifiers.command) c.key(kControlSym, false);
    c.modifiers(0);
  }
}

}  // namespace

std::unique_ptr<WaylandVirtualKeyboard> WaylandVirtualKeyboard::open(const char* display_name) {
  auto c = std::make_unique<Connection>();
  c->display = wl_display_connect(display_name);
  if (c->display == nullptr) return nullptr;
  c->xkb = xkb_context_new(
      static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (c->xkb == nullptr) return nullptr;
  c->registry = wl_display_get_registry(c->display);
  wl_registry_add_listener(c->registry, &kRegistryListener, c.get());
  if (!c->round_trip()) return nullptr;
  if (c->seat == nullptr || c->manager == nullptr) {
    kLog.info("the compositor offers no virtual keyboard{}", c->seat == nullptr ? " (no seat)" : "");
    return nullptr;
  }
  c->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c->manager, c->seat);
  // A compositor that refuses this program a keyboard ends the connection here.
  if (!c->upload_keymap(fixed_keysyms()) || !c->round_trip()) {
    kLog.warn("the compositor refused a virtual keyboard");
    return nullptr;
  }
  return std::unique_ptr<WaylandVirtualKeyboard>(new WaylandVirtualKeyboard(std::move(c)));
}

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() = default;

bool WaylandVirtualKeyboard::post(const KeyEvent& event) {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  if (c.broken()) return false;
  send_event(c, event);
  return c.round_trip();
}

bool WaylandVirtualKeyboard::press(Key key, KeyModifiers modifiers) {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  if (c.broken()) return false;
  // One flush carries the key down and up: the focused program repeats a key it was told is down.
  send_event(c, {key, true, modifiers});
  send_event(c, {key, false, modifiers});
  return c.round_trip();
}

std::expected<void, std::string> WaylandVirtualKeyboard::type_unicode(std::string_view text) {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  if (c.broken()) return std::unexpected(std::string("the connection to the compositor was lost"));
  std::vector<xkb_keysym_t> typed;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt ch = utf8::char_at(text, pos);
    pos = ch.end();
    if (ch.ch == U'\r' && pos < text.size() && text[pos] == '\n') continue;  // "\r\n" is one line end
    const xkb_keysym_t sym = keysym_for_char(ch.ch);
    if (sym == XKB_KEY_NoSymbol && text::is_control(ch.ch)) continue;
    if (sym == XKB_KEY_NoSymbol) return std::unexpected(std::string("a character of the text has no key to type it"));
    typed.push_back(sym);
  }
  const std::vector<xkb_keysym_t> fixed = fixed_keysyms();
  const std::size_t room = kLastCode - kFirstCode + 1 - fixed.size();
  c.modifiers(0);
  // In runs whose distinct characters fit the keymap's free codes.
  for (std::size_t start = 0; start < typed.size();) {
    std::vector<xkb_keysym_t> syms = fixed;
    std::size_t end = start;
    for (; end < typed.size(); ++end) {
      if (std::find(syms.begin(), syms.end(), typed[end]) != syms.end()) continue;
      if (syms.size() - fixed.size() == room) break;
      syms.push_back(typed[end]);
    }
    const bool present = std::all_of(syms.begin(), syms.end(), [&](xkb_keysym_t sym) {
      return std::find(c.keymap_syms.begin(), c.keymap_syms.end(), sym) != c.keymap_syms.end();
    });
    if (!present && !c.upload_keymap(syms))
      return std::unexpected(std::string("the keymap for the text could not be made"));
    for (std::size_t batch = start; batch < end; batch += kCharsPerRoundTrip) {
      for (std::size_t i = batch; i < std::min(end, batch + kCharsPerRoundTrip); ++i) {
        c.key(typed[i], true);
        c.key(typed[i], false);
      }
      if (!c.round_trip()) return std::unexpected(std::string("the compositor did not take the keys"));
    }
    start = end;
  }
  return {};
}

std::unique_ptr<WaylandVirtualKeyboard> open_wayland_virtual_keyboard(DisplaySession session) {
  if (session != DisplaySession::Wayland) return nullptr;
  auto keyboard = WaylandVirtualKeyboard::open();
  if (keyboard) {
    kLog.info("typing into other programs through the compositor's virtual keyboard");
  } else {
    kLog.warn("the compositor offers no virtual keyboard");
  }
  return keyboard;
}

}  // namespace ferrowhistle::platform
