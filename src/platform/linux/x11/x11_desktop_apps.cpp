#include "platform/linux/x11/x11_desktop_apps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/linux/x11/x11_errors.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {

struct X11DesktopApps::Connection {
  Display* display = nullptr;
  Window root = 0;
  Atom active_window = 0;
  Atom wm_pid = 0;
  Atom client_list = 0;
  Atom wm_name = 0;
  Atom utf8_string = 0;

  // The values of a window property of 32-bit items (longs in Xlib's API).
  std::vector<unsigned long> longs(Window window, Atom property, Atom type) const {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
      }
      XFree(data);
    }
    return values;
  }

  std::string text(Window window, Atom property, Atom type) const {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
      if (format == 8) value.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return value;
  }

  std::string app_name(Window window) const {
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint) != 0) {
      if (hint.res_class != nullptr) name = hint.res_class;
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (name.empty()) name = text(window, wm_name, utf8_string);
    return utf8::sanitize(name);
  }
};

std::unique_ptr<X11DesktopApps> X11DesktopApps::open(const char* display_name) {
  auto connection = std::make_unique<Connection>();
  // A window can close between two property reads: its BadWindow must not end the program.
  x11_errors::install();
  connection->display = XOpenDisplay(display_name);
  if (connection->display == nullptr) return nullptr;
  Display* d = connection->display;
  connection->root = DefaultRootWindow(d);
  connection->active_window = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  connection->wm_pid = XInternAtom(d, "_NET_WM_PID", False);
  connection->client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  connection->wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  connection->utf8_string = XInternAtom(d, "UTF8_STRING", False);
  return std::unique_ptr<X11DesktopApps>(new X11DesktopApps(std::move(connection)));
}

X11DesktopApps::X11DesktopApps(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11DesktopApps::~X11DesktopApps() { XCloseDisplay(connection_->display); }

std::optional<RunningApp> X11DesktopApps::frontmost() {
  std::lock_guard lock(mutex_);
  const auto& c = *connection_;
  const auto active = c.longs(c.root, c.active_window, XA_WINDOW);
  if (active.empty() || active[0] == 0) return std::nullopt;
  const Window window = active[0];
  const auto pid = c.longs(window, c.wm_pid, XA_CARDINAL);
  if (pid.empty()) return std::nullopt;
  RunningApp app{c.app_name(window), static_cast<std::int64_t>(pid[0])};
  if (app.name.empty()) return std::nullopt;
  return app;
}

std::optional<std::string> X11DesktopApps::running_app_name(std::int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto& c = *connection_;
  for (const unsigned long window : c.longs(c.root, c.client_list, XA_WINDOW)) {
    const auto owner = c.longs(window, c.wm_pid, XA_CARDINAL);
    if (owner.empty() || static_cast<std::int64_t>(owner[0]) != pid) continue;
    std::string name = c.app_name(window);
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

void X11DesktopApps::activate(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  const auto& c = *connection_;
  for (const unsigned long window : c.longs(c.root, c.client_list, XA_WINDOW)) {
    const auto owner = c.longs(window, c.wm_pid, XA_CARDINAL);
    if (owner.empty() || static_cast<std::int64_t>(owner[0]) != pid) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = c.active_window;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a request on the user's behalf, which window managers honour
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(c.display);
    return;
  }
}

}  // namespace ferrowhistle::platform
