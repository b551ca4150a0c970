#include "platform/linux/x11/x11_synthetic_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/x11/x11_errors.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {

struct X11SyntheticKeys::Connection {
  Display* display = nullptr;

  unsigned keycode(KeySym symbol) const { return XKeysymToKeycode(display, symbol); }
  bool fake(KeySym symbol, bool down) const {
    const unsigned code = keycode(symbol);
    return code != 0 && XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
  }
};

namespace {

KeySym symbol_of(Key key) {
  switch (key) {
    case Key::V:
      return XK_v;
    case Key::Z:
      return XK_z;
    case Key::Backspace:
      return XK_BackSpace;
    case Key::LeftArrow:
      return XK_Left;
    case Key::RightArrow:
      return XK_Right;
    case Key::UpArrow:
      return XK_Up;
    case Key::DownArrow:
      return XK_Down;
    case Key::Return:
      return XK_Return;
    case Key::Tab:
      return XK_Tab;
    case Key::Home:
      return XK_Home;
    case Key::End:
      return XK_End;
    case Key::B:
      return XK_b;
    case Key::I:
      return XK_i;
    case Key::U:
      return XK_u;
  }
  return NoSymbol;
}

// Long enough for the focused program to read the events before their key code changes again.
constexpr auto kSettle = std::chrono::milliseconds(50);

KeySym keysym_for(char32_t ch) {
  if (ch == U'\n' || ch == U'\r') return XK_Return;
  if (ch == U'\t') return XK_Tab;
  // Latin-1 keysyms are the code points themselves; every other character has its Unicode keysym.
  if ((ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF)) return ch;
  return 0x01000000 | ch;
}

// A copy of the keyboard map, with the lookups typing needs.
class KeyMap {
 public:
  explicit KeyMap(Display* display) {
    XDisplayKeycodes(display, &min_, &max_);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_), max_ - min_ + 1, &per_code_);
    if (syms != nullptr) {
      syms_.assign(syms, syms + static_cast<std::size_t>(max_ - min_ + 1) * static_cast<std::size_t>(per_code_));
      XFree(syms);
    }
  }

  struct Key {
    KeyCode code;
    bool shifted;
  };
  // The key that gives `sym` on the plain or the shifted level.
  std::optional<Key> find(KeySym sym) const {
    for (int code = min_; code <= max_; ++code) {
      for (int level = 0; level < per_code_ && level < 2; ++level) {
        if (at(code, level) == sym) return Key{static_cast<KeyCode>(code), level == 1};
      }
    }
    return std::nullopt;
  }
  // Key codes without any symbol.
  std::vector<KeyCode> free_codes() const {
    std::vector<KeyCode> codes;
    for (int code = min_; code <= max_; ++code) {
      bool empty = true;
      for (int level = 0; level < per_code_; ++level) empty = empty && at(code, level) == NoSymbol;
      if (empty) codes.push_back(static_cast<KeyCode>(code));
    }
    return codes;
  }

 private:
  KeySym at(int code, int level) const {
    const auto index =
        static_cast<std::size_t>(code - min_) * static_cast<std::size_t>(per_code_) + static_cast<std::size_t>(level);
    return index < syms_.size() ? syms_[index] : NoSymbol;
  }

  int min_ = 0, max_ = 0, per_code_ = 0;
  std::vector<KeySym> syms_;
};

void tap(Display* display, KeyCode code, std::optional<KeyCode> shift) {
  if (shift) XTestFakeKeyEvent(display, *shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, *shift, False, CurrentTime);
}

// The key's events with its modifiers around it, without waiting for the server.
bool fake_event(const X11SyntheticKeys::Connection& c, const KeyEvent& event) {
  const KeySym key = symbol_of(event.key);
  bool ok = true;
  if (event.down) {
    if (event.modifiers.command) ok &= c.fake(XK_Control_L, true);
    if (event.modifiers.shift) ok &= c.fake(XK_Shift_L, true);
    ok &= c.fake(key, true);
  } else {
    ok &= c.fake(key, false);
    if (event.modifiers.shift) ok &= c.fake(XK_Shift_L, false);
    if (event.modifiers.command) ok &= c.fake(XK_Control_L, false);
  }
  return ok;
}

// The modifier bits the keys of `left` and `right` set on the current keyboard map.
unsigned modifier_bits(Display* display, KeySym left, KeySym right) {
  return XkbKeysymToModifiers(display, left) | XkbKeysymToModifiers(display, right);
}

}  // namespace

std::unique_ptr<X11SyntheticKeys> X11SyntheticKeys::open(const char* display_name) {
  x11_errors::install();
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display_name);
  if (connection->display == nullptr) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
    XCloseDisplay(connection->display);
    return nullptr;
  }
  return std::unique_ptr<X11SyntheticKeys>(new X11SyntheticKeys(std::move(connection)));
}

X11SyntheticKeys::X11SyntheticKeys(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11SyntheticKeys::~X11SyntheticKeys() { XCloseDisplay(connection_->display); }

bool X11SyntheticKeys::post(const KeyEvent& event) {
  std::lock_guard lock(mutex_);
  const Connection& c = *connection_;
  if (c.keycode(symbol_of(event.key)) == 0) return false;
  const bool ok = fake_event(c, event);
  // The server has the events before this returns, so the counters and the target see them.
  XSync(c.display, False);
  return ok;
}

bool X11SyntheticKeys::press(Key key, KeyModifiers modifiers) {
  std::lock_guard lock(mutex_);
  const Connection& c = *connection_;
  if (c.keycode(symbol_of(key)) == 0) return false;
  // One flush carries the key down and up: the server takes both before any repeat is due.
  const bool down = fake_event(c, {key, true, modifiers});
  fake_event(c, {key, false, modifiers});
  XSync(c.display, False);
  return down;
}

std::optional<HeldModifiers> X11SyntheticKeys::held_modifiers() {
  std::lock_guard lock(mutex_);
  Display* display = connection_->display;
  // The core keyboard's state joins every keyboard's, the user's and the synthetic one's; a
  // latched modifier (sticky keys) joins the next key as a held one does.
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  const unsigned held = static_cast<unsigned>(state.base_mods) | static_cast<unsigned>(state.latched_mods);
  return HeldModifiers{.shift = (held & ShiftMask) != 0,
                       .control = (held & ControlMask) != 0,
                       .alt = (held & modifier_bits(display, XK_Alt_L, XK_Alt_R)) != 0,
                       .super = (held & modifier_bits(display, XK_Super_L, XK_Super_R)) != 0};
}

std::expected<void, std::string> X11SyntheticKeys::type_unicode(std::string_view text) {
  std::lock_guard lock(mutex_);
  Display* display = connection_->display;
  (void)x11_errors::take_error(display);
  const KeyMap map(display);
  const std::vector<KeyCode> free_codes = map.free_codes();
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  std::vector<KeyCode> borrowed;
  std::optional<std::string> failure;

  for (std::size_t pos = 0; pos < text.size() && !failure;) {
    const utf8::CharAt ch = utf8::char_at(text, pos);
    pos = ch.end();
    const KeySym sym = keysym_for(ch.ch);
    if (const auto key = map.find(sym)) {
      std::optional<KeyCode> shift;
      if (key->shifted && shift_code != 0) shift = shift_code;
      tap(display, key->code, shift);
      continue;
    }
    if (free_codes.empty()) {
      failure = "the keyboard map has no free key code for a character to type";
      break;
    }
    // Each character of one call gets its own code while there are enough, so that none is
    // changed before the focused program has read the key that used it.
    const KeyCode code = free_codes[borrowed.size() % free_codes.size()];
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    XSync(display, False);
    borrowed.push_back(code);
    tap(display, code, std::nullopt);
  }
  XSync(display, False);

  if (!borrowed.empty()) {
    std::this_thread::sleep_for(kSettle);
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (const KeyCode code : borrowed) XChangeKeyboardMapping(display, code, 2, none, 1);
    XSync(display, False);
  }
  if (failure) return std::unexpected(*failure);
  if (const int error = x11_errors::take_error(display); error != 0) {
    return std::unexpected("the X server refused a synthetic key (error " + std::to_string(error) + ")");
  }
  return {};
}

}  // namespace ferrowhistle::platform
