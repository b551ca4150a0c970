/*
 * Finds the front application, names a process and brings its window forward through window
 * manager properties on the root window and its clients. These queries share one connection,
 * guarded by the mutex. Waiting for a new front window uses a second connection and takes no lock,
 * so a wait without end does not hold up the queries.
 */
#include "platform/linux/x11/x11_desktop_apps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/linux/x11/x11_errors.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {

// `open` fills this once, and the owner's destructor closes the display, as this struct has no
// destructor of its own.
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
    // The length counts 32-bit units, so at most 4096 values are read and the rest of a longer
    // list is left out. A property that is missing or of another type gives no items, hence an
    // empty result.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
      // Xlib hands over 32-bit items as longs, 8 bytes each on 64-bit Linux, so reading them as
      // 32-bit integers would split every value in two.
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
    // 1024 units of 32 bits cap the text at 4096 bytes.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
      if (format == 8) value.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return value;
  }

  // Prefers the window's class, which stays the same while its title changes, and falls back to
  // the title; the result is empty when the window has neither.
  std::string app_name(Window window) const {
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint) != 0) {
      if (hint.res_class != nullptr) name = hint.res_class;
      // Xlib allocates both strings, and the caller must free each, even the one it has no use
      // for.
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (name.empty()) name = text(window, wm_name, utf8_string);
    return utf8::sanitize(name);
  }
};

// The root window's property events, on a connection that is read by the waiting thread alone.
struct X11DesktopApps::ActiveWindowWatch {
  Display* display = nullptr;
  Atom active_window = 0;
  int wake_fd = -1;  // written when a stop is requested

  static std::unique_ptr<ActiveWindowWatch> open(const char* display_name) {
    auto watch = std::make_unique<ActiveWindowWatch>();
    watch->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch->display = XOpenDisplay(display_name);
    // When only one of the two could be opened, the destructor releases it.
    if (watch->wake_fd < 0 || watch->display == nullptr) return nullptr;
    watch->active_window = XInternAtom(watch->display, "_NET_ACTIVE_WINDOW", False);
    // Selected before the first look at the front, so that no change after it goes unheard.
    XSelectInput(watch->display, DefaultRootWindow(watch->display), PropertyChangeMask);
    // Waits until the server has handled the selection; otherwise it could still sit in the output
    // buffer when `open` returns.
    XSync(watch->display, False);
    return watch;
  }

  ~ActiveWindowWatch() {
    if (display != nullptr) XCloseDisplay(display);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Whether an event already received names a new active window; reads them all.
  bool active_window_changed() {
    bool changed = false;
    // Reads to the end even after a match, so several changes in a row count as one.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == active_window) changed = true;
    }
    return changed;
  }

  void wait(const std::stop_token& stop) {
    // Runs on the thread that requests the stop, or at once here if that has already happened; the
    // write makes the endless poll below return.
    const std::stop_callback wake(stop, [this] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
    });
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // Xlib may already have moved events from the socket into its own queue, where poll cannot see
    // them, so the queue is emptied before each sleep.
    while (!stop.stop_requested() && !active_window_changed()) {
      // A signal only leads to another round; any other poll failure ends the wait.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    }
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
  // Without the watch the front is looked at on a timer instead.
  auto watch = ActiveWindowWatch::open(display_name);
  return std::unique_ptr<X11DesktopApps>(new X11DesktopApps(std::move(connection), std::move(watch)));
}

X11DesktopApps::X11DesktopApps(std::unique_ptr<Connection> connection, std::unique_ptr<ActiveWindowWatch> watch)
    : connection_(std::move(connection)), watch_(std::move(watch)) {}

X11DesktopApps::~X11DesktopApps() { XCloseDisplay(connection_->display); }

std::optional<RunningApp> X11DesktopApps::frontmost() {
  std::lock_guard lock(mutex_);
  const auto& c = *connection_;
  const auto active = c.longs(c.root, c.active_window, XA_WINDOW);
  // A window of 0 means that no window is active.
  if (active.empty() || active[0] == 0) return std::nullopt;
  const Window window = active[0];
  const auto pid = c.longs(window, c.wm_pid, XA_CARDINAL);
  if (pid.empty()) return std::nullopt;
  RunningApp app{c.app_name(window), static_cast<std::int64_t>(pid[0])};
  if (app.name.empty()) return std::nullopt;
  return app;
}

std::optional<std::string> X11DesktopApps::running_app_name(std::int64_t pid) {
  // Zero and negative values would make kill address process groups, and a larger one would be cut
  // by the cast: 4294967297 would become 1.
  if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
  // Signal 0 only tests that the process exists; EPERM means that it does but belongs to another
  // user.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto& c = *connection_;
  for (const unsigned long window : c.longs(c.root, c.client_list, XA_WINDOW)) {
    const auto owner = c.longs(window, c.wm_pid, XA_CARDINAL);
    if (owner.empty() || static_cast<std::int64_t>(owner[0]) != pid) continue;
    std::string name = c.app_name(window);
    // A nameless window does not end the search, as the process may own another with a name.
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

// False means that there is no watch and the call did not block. True also follows a stop or a
// failed poll, so the caller must look at the front again.
bool X11DesktopApps::wait_for_front_change(const std::stop_token& stop) {
  if (!watch_) return false;
  watch_->wait(stop);
  return true;
}

// Takes the first listed window of the process and does nothing when there is none; the window
// manager decides whether to follow the request.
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
    // Sent to the root with these masks, the message reaches the window manager, which listens
    // there.
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // No reply is awaited, so without the flush the request could stay in the buffer.
    XFlush(c.display);
    return;
  }
}

}  // namespace ferrowhistle::platform
