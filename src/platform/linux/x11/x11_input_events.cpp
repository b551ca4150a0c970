#include "platform/linux/x11/x11_input_events.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/linux/x11/x11_errors.h"

namespace ferrowhistle::platform {

struct X11InputEventCounters::Impl {
  Display* display = nullptr;
  int xi_opcode = 0;
  std::set<int> modifier_keycodes;
  std::mutex mutex;  // the display and the counts
  InputEventCounts counts;
  std::atomic<bool> stopping{false};
  int wake_pipe[2] = {-1, -1};  // written once, to stop the drain
  std::thread drain;
  std::shared_ptr<const std::atomic<std::uint32_t>> own_presses;
  std::uint32_t own_presses_at_open = 0;

  // Counts every event already received; the caller holds the mutex.
  void count_pending() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != xi_opcode || !XGetEventData(display, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (cookie->evtype == XI_RawKeyPress && !modifier_keycodes.contains(raw->detail)) ++counts.key_down;
      if (cookie->evtype == XI_RawButtonPress) {
        // A wheel turned on a device that scrolls smoothly arrives as button presses too, marked
        // as emulated: each counts.
        if (raw->detail == 1) {
          ++counts.left_mouse_down;
        } else if (raw->detail == 3) {
          ++counts.right_mouse_down;
        } else {
          ++counts.other_button_down;
        }
      }
      if (cookie->evtype == XI_RawTouchBegin) ++counts.other_button_down;
      XFreeEventData(display, cookie);
    }
  }

  void drain_loop() {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    while (!stopping.load()) {
      ::poll(fds, 2, -1);
      std::lock_guard lock(mutex);
      count_pending();
    }
  }
};

std::unique_ptr<X11InputEventCounters> X11InputEventCounters::open(
    const char* display_name, std::shared_ptr<const std::atomic<std::uint32_t>> own_presses) {
  x11_errors::install();
  auto impl = std::make_unique<Impl>();
  if (own_presses) impl->own_presses_at_open = own_presses->load();
  impl->own_presses = std::move(own_presses);
  impl->display = XOpenDisplay(display_name);
  if (impl->display == nullptr) return nullptr;
  Display* d = impl->display;
  // 2.2 brings touches; a server with less still counts keys and buttons.
  int event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(d, "XInputExtension", &impl->xi_opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success) {
    XCloseDisplay(d);
    return nullptr;
  }
  if (XModifierKeymap* map = XGetModifierMapping(d)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
      if (map->modifiermap[i] != 0) impl->modifier_keycodes.insert(map->modifiermap[i]);
    }
    XFreeModifiermap(map);
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  if (major > 2 || minor >= 2) XISetMask(bits, XI_RawTouchBegin);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  XSync(d, False);
  if (::pipe2(impl->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(d);
    return nullptr;
  }
  Impl* raw = impl.get();
  impl->drain = std::thread([raw] { raw->drain_loop(); });
  return std::unique_ptr<X11InputEventCounters>(new X11InputEventCounters(std::move(impl)));
}

X11InputEventCounters::X11InputEventCounters(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11InputEventCounters::~X11InputEventCounters() {
  impl_->stopping.store(true);
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(impl_->wake_pipe[1], &byte, 1);
  impl_->drain.join();
  ::close(impl_->wake_pipe[0]);
  ::close(impl_->wake_pipe[1]);
  XCloseDisplay(impl_->display);
}

std::optional<InputEventCounts> X11InputEventCounters::read() {
  std::lock_guard lock(impl_->mutex);
  // A round trip first: every event the server produced before it is then in our queue.
  XSync(impl_->display, False);
  impl_->count_pending();
  InputEventCounts counts = impl_->counts;
  // A shortcut press is counted here once the server sent it, and by the shortcuts once they
  // took it: until then it counts as the user's, which only ever refuses more.
  if (impl_->own_presses) {
    const std::uint32_t own = impl_->own_presses->load() - impl_->own_presses_at_open;
    counts.key_down -= std::min(own, counts.key_down);
  }
  return counts;
}

}  // namespace ferrowhistle::platform
