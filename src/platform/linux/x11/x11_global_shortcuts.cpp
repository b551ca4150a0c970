#include "platform/linux/x11/x11_global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/x11/x11_errors.h"

namespace ferrowhistle::platform {
namespace {

// The modifier bit the keyboard map gives the Super keys; Mod4 on the usual maps.
unsigned super_modifier_mask(Display* display) {
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return Mod4Mask;
  const KeyCode left = XKeysymToKeycode(display, XK_Super_L);
  const KeyCode right = XKeysymToKeycode(display, XK_Super_R);
  unsigned mask = 0;
  // Rows 0-2 are Shift, Lock and Control; Mod1..Mod5 follow.
  for (int row = Mod1MapIndex; row <= Mod5MapIndex && mask == 0; ++row) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
      if (code != 0 && (code == left || code == right)) mask = 1u << row;
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod4Mask;
}

unsigned x11_modifiers(unsigned modifiers, unsigned super_mask) {
  unsigned mask = 0;
  if (modifiers & kSuper) mask |= super_mask;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kOption) mask |= Mod1Mask;
  if (modifiers & kShift) mask |= ShiftMask;
  return mask;
}

// The X server's repeat delay unless the keyboard says otherwise, and how much later than that a
// busy server may make a repeat.
constexpr unsigned kUsualRepeatDelay = 660;
constexpr Time kRepeatLateness = 250;

// Caps Lock and Num Lock must not stop a shortcut from firing: grab every combination.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

const char* x11_keysym_name(const std::string& key) {
  static const std::array<std::pair<const char*, const char*>, 19> names = {{
      {"space", "space"},
      {"return", "Return"},
      {"tab", "Tab"},
      {"escape", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"minus", "minus"},
      {"equal", "equal"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"comma", "comma"},
      {"period", "period"},
  }};
  for (const auto& [name, keysym] : names) {
    if (key == name) return keysym;
  }
  if (key == "slash") return "slash";
  if (key == "backquote") return "grave";
  if (key.size() >= 2 && key[0] == 'f') {
    static thread_local std::string function_key;
    function_key = "F" + key.substr(1);
    return function_key.c_str();
  }
  return key.c_str();  // letters and digits are their own keysym names
}

struct X11GlobalShortcuts::Impl {
  Display* display = nullptr;
  Window root = 0;
  unsigned super_mask = Mod4Mask;
  int wake_pipe[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::vector<std::function<void()>> requests;  // run on the shortcut thread
  struct Grab {
    KeyChord chord;
    KeyCode keycode;
    unsigned mask;
    Handler handler;
    bool down = false;    // pressed and not yet let go: a repeat of a held chord is no new press
    Time last_press = 0;  // the server's time of its last press or repeat
  };
  std::vector<Grab> grabs;  // touched only on the shortcut thread
  std::shared_ptr<std::atomic<std::uint32_t>> presses = std::make_shared<std::atomic<std::uint32_t>>(0);

  // Runs work on the shortcut thread and waits for its result.
  template <class F>
  auto call(F work) -> decltype(work()) {
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto future = task->get_future();
    {
      std::lock_guard lock(mutex);
      requests.emplace_back([task] { (*task)(); });
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
    return future.get();
  }

  void run() {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    while (!stopping.load()) {
      drain_requests();
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) dispatch(event.xkey);
      }
      // Requests and the stop come through the wake pipe: nothing to wake up for in between.
      if (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
        char buffer[64];
        [[maybe_unused]] const auto n = ::read(wake_pipe[0], buffer, sizeof buffer);
      }
    }
    drain_requests();
  }

  void drain_requests() {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(mutex);
      pending.swap(requests);
    }
    for (auto& request : pending) request();
  }

  void dispatch(const XKeyEvent& key) {
    const unsigned mask = key.state & (ControlMask | Mod1Mask | ShiftMask | super_mask);
    // The key up may come after a modifier was let go, without it.
    if (key.type == KeyRelease) {
      for (auto& grab : grabs) grab.down = grab.down && grab.keycode != key.keycode;
    }
    for (auto& grab : grabs) {
      if (grab.keycode == key.keycode && grab.mask == mask) {
        if (key.type == KeyPress) {
          const bool repeat = grab.down && repeats_press(grab.last_press, key.time);
          grab.down = true;
          grab.last_press = key.time;
          // The keyboard repeats a held chord as further presses: a take started by a press held a
          // moment too long would stop again at once.
          if (repeat) return;
          presses->fetch_add(1);
        }
        grab.handler(grab.chord, key.type == KeyPress ? KeyState::Pressed : KeyState::Released);
        return;
      }
    }
  }

  // Whether a press of a chord already down is the keyboard repeating it: it comes within the
  // keyboard's repeat delay of the chord's last press. One that comes later is a new press whose
  // release went to another program (one that took the whole keyboard meanwhile).
  bool repeats_press(Time last, Time now) {
    unsigned delay = kUsualRepeatDelay;
    unsigned interval = 0;
    if (!XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval)) delay = kUsualRepeatDelay;
    return now - last <= static_cast<Time>(std::max(delay, interval)) + kRepeatLateness;
  }

  std::expected<void, std::string> grab(const KeyChord& chord, Handler handler) {
    for (const auto& existing : grabs) {
      if (existing.chord == chord) return std::unexpected(std::string("the shortcut is already registered"));
    }
    const KeySym keysym = XStringToKeysym(x11_keysym_name(chord.key));
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) return std::unexpected("no key on this keyboard produces " + chord.key);
    const unsigned mask = x11_modifiers(chord.modifiers, super_mask);
    (void)x11_errors::take_error(display);
    for (unsigned variant : kLockVariants) {
      XGrabKey(display, keycode, mask | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    // A grab held by another client fails asynchronously with BadAccess.
    if (x11_errors::take_error(display) != 0) {
      for (unsigned variant : kLockVariants) XUngrabKey(display, keycode, mask | variant, root);
      XSync(display, False);
      return std::unexpected(std::string("the shortcut is held by another program"));
    }
    grabs.push_back({chord, keycode, mask, std::move(handler)});
    return {};
  }

  std::expected<void, std::string> ungrab(const KeyChord& chord) {
    for (auto it = grabs.begin(); it != grabs.end(); ++it) {
      if (it->chord != chord) continue;
      for (unsigned variant : kLockVariants) XUngrabKey(display, it->keycode, it->mask | variant, root);
      XSync(display, False);
      grabs.erase(it);
      return {};
    }
    return std::unexpected(std::string("the shortcut is not registered"));
  }
};

std::unique_ptr<X11GlobalShortcuts> X11GlobalShortcuts::open(const char* display_name) {
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(display_name);
  if (impl->display == nullptr) return nullptr;
  if (::pipe2(impl->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(impl->display);
    return nullptr;
  }
  x11_errors::install();
  // Without detectable auto-repeat a held chord would look like a stream of presses and releases;
  // with it, a stream of presses that the dispatch takes for one.
  XkbSetDetectableAutoRepeat(impl->display, True, nullptr);
  impl->root = DefaultRootWindow(impl->display);
  impl->super_mask = super_modifier_mask(impl->display);
  XSelectInput(impl->display, impl->root, KeyPressMask | KeyReleaseMask);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(impl)));
}

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11GlobalShortcuts::~X11GlobalShortcuts() {
  impl_->stopping.store(true);
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(impl_->wake_pipe[1], &byte, 1);
  if (impl_->thread.joinable()) impl_->thread.join();
  XCloseDisplay(impl_->display);
  ::close(impl_->wake_pipe[0]);
  ::close(impl_->wake_pipe[1]);
}

std::expected<void, std::string> X11GlobalShortcuts::register_chord(const KeyChord& chord, Handler handler) {
  return impl_->call([&] { return impl_->grab(chord, std::move(handler)); });
}

std::expected<void, std::string> X11GlobalShortcuts::unregister_chord(const KeyChord& chord) {
  return impl_->call([&] { return impl_->ungrab(chord); });
}

bool X11GlobalShortcuts::is_registered(const KeyChord& chord) {
  return impl_->call([&] {
    for (const auto& grab : impl_->grabs) {
      if (grab.chord == chord) return true;
    }
    return false;
  });
}

std::shared_ptr<const std::atomic<std::uint32_t>> X11GlobalShortcuts::chord_presses() const { return impl_->presses; }

void X11GlobalShortcuts::unregister_all() {
  impl_->call([&] {
    while (!impl_->grabs.empty()) (void)impl_->ungrab(impl_->grabs.front().chord);
    return 0;
  });
}

}  // namespace ferrowhistle::platform
