// What a desktop does for the end-to-end tests on a private X server (DISPLAY):
//   fw_x11_desk activate WINDOW   makes WINDOW the only, active and focused client, as a window
//                                 manager would
//   fw_x11_desk press KEYSYM...   holds the keys down in order and lets them go in reverse, as a
//                                 user's keyboard would (XTest)
//   fw_x11_desk front             prints the window with the keyboard focus, then the shown
//                                 top-level window above all others: one line each, with the
//                                 window's id, its size as WIDTHxHEIGHT and its name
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

void describe(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (window == None || XGetWindowAttributes(display, window, &attributes) == 0) {
    std::printf("%lu 0x0\n", window);
    return;
  }
  char* name = nullptr;
  XFetchName(display, window, &name);
  std::printf("%lu %dx%d %s\n", window, attributes.width, attributes.height, name != nullptr ? name : "");
  if (name != nullptr) XFree(name);
}

// Without a window manager the top-level windows are the root's children, bottom-most first.
int front(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  Window top = None;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = count; i-- > 0 && top == None;) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
          !attributes.override_redirect) {
        top = children[i];
      }
    }
    if (children != nullptr) XFree(children);
  }
  describe(display, focus);
  describe(display, top);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view verb = argc > 2 || (argc == 2 && std::string_view(argv[1]) == "front") ? argv[1] : "";
  if (verb != "activate" && verb != "press" && verb != "front") {
    std::fprintf(stderr, "usage: %s activate WINDOW | press KEYSYM... | front\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const int status = verb == "front"      ? front(display)
                     : verb == "activate" ? activate(display, std::strtoul(argv[2], nullptr, 0))
                                          : press(display, std::vector<const char*>(argv + 2, argv + argc));
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
