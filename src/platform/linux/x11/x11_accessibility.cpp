/*
 * Tells whether keys can reach other programs by asking the X server for XTEST on a connection
 * that `open` makes and the destructor closes; the mutex keeps queries from different threads
 * apart.
 */
#include "platform/linux/x11/x11_accessibility.h"
#include <X11/Xlib.h>

#include "platform/linux/x11/x11_errors.h"

namespace ferrowhistle::platform {

std::unique_ptr<X11Accessibility> X11Accessibility::open(const char* display_name) {
  x11_errors::install();
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<X11Accessibility>(new X11Accessibility(display));
}

X11Accessibility::~X11Accessibility() { XCloseDisplay(display_); }

// The query is a round trip to the server.
bool X11Accessibility::can_reach_other_programs() {
  std::lock_guard lock(mutex_);
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display_, "XTEST", &opcode, &event, &error) == True;
}

}  // namespace ferrowhistle::platform
