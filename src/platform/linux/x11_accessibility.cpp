/*
 * Asks the X server once, at opening, whether it offers XTEST and keeps only the yes or no; the
 * connection is closed again, so later answers never reach the server.
 */
#include "platform/linux/x11_accessibility.h"
#include <X11/Xlib.h>

#include "platform/linux/x11_errors.h"

namespace ferrowhistle::platform {

std::unique_ptr<X11Accessibility> X11Accessibility::open(const char* display_name) {
  x11_errors::install();
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return nullptr;
  int opcode = 0, event = 0, error = 0;
  const bool has_xtest = XQueryExtension(display, "XTEST", &opcode, &event, &error) == True;
  XCloseDisplay(display);
  return std::unique_ptr<X11Accessibility>(new X11Accessibility(has_xtest));
}

}  // namespace ferrowhistle::platform
