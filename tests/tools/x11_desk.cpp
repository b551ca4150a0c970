// What a desktop does for the end-to-end tests on a private X server (DISPLAY):
//   fw_x11_desk activate WINDOW   makes WINDOW the only, active and focused client, as a window
//                                 manager would
//   fw_x11_desk press KEYSYM...   holds the keys down in order and lets them go in reverse, as a
//                                 user's keyboard would (XTest)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

int activate(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  for (const char* name : {"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"}) {
    XChangeProperty(display, root, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return 0;
}

int press(Display* display, const std::vector<const char*>& names) {
  std::vector<KeyCode> codes;
  for (const char* name : names) {
    const KeySym keysym = XStringToKeysym(name);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
      std::fprintf(stderr, "no key for %s\n", name);
      return 1;
    }
    codes.push_back(code);
  }
  for (const KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view verb = argc > 2 ? argv[1] : "";
  if (verb != "activate" && verb != "press") {
    std::fprintf(stderr, "usage: %s activate WINDOW | press KEYSYM...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const int status = verb == "activate" ? activate(display, std::strtoul(argv[2], nullptr, 0))
                                        : press(display, std::vector<const char*>(argv + 2, argv + argc));
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
