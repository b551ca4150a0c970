/*
 * Turns key events into XTEST fake events on one X connection that lives as long as the object. A
 * key becomes a keysym, then a key code on the current keyboard map, and goes out with its
 * modifiers while the mutex is held. An object exists only once both the display and XTEST were
 * found, so posting and closing use the display without checking it.
 */
#include "platform/linux/x11_synthetic_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11_errors.h"

namespace ferrowhistle::platform {

struct X11SyntheticKeys::Connection {
  Display* display = nullptr;

  unsigned keycode(KeySym symbol) const { return XKeysymToKeycode(display, symbol); }
  bool fake(KeySym symbol, bool down) const {
    const unsigned code = keycode(symbol);
    // Key code 0 means that no key on the map gives this symbol; nothing is sent then.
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
  }
  return NoSymbol;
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
  const KeySym key = symbol_of(event.key);
  // Checked before the modifiers, so that a key absent from the map does not press Control or
  // Shift on its own.
  if (c.keycode(key) == 0) return false;
  // `&=` does not stop at a failure: on release, Shift and Control are still let go when the key's
  // own event failed.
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
  // The server has the events before this returns, so the counters and the target see them.
  XSync(c.display, False);
  return ok;
}

}  // namespace ferrowhistle::platform
