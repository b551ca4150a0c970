#pragma once
// Watching what the user types and clicks anywhere on the desktop (listen only: nothing is held
// back or changed). The notices arrive on the thread that runs the monitor.
#include <expected>
#include <functional>
#include <string>

namespace ferrowhistle::platform {

// The few keys the watcher tells apart by themselves; every other key is Other.
enum class MonitoredKey { Other, LeftArrow, RightArrow, UpArrow, DownArrow, Escape };

struct MonitoredModifiers {
  bool control = false;
  bool alt = false;      // Option
  bool command = false;  // the Super/Meta key
  bool shift = false;
};

struct MonitoredKeyDown {
  std::string text;  // UTF-8: the character the key produces with its modifiers; empty for none
  MonitoredModifiers modifiers;
  MonitoredKey key = MonitoredKey::Other;
};

struct InputNotices {
  std::function<void(const MonitoredKeyDown&)> key_down;
  std::function<void()> mouse_down;
  // The desktop stopped delivering events to the monitor; resume() asks for them again.
  std::function<void()> interrupted;
  // Another window took the keyboard focus.
  std::function<void()> focus_changed;
};

class InputMonitor {
 public:
  virtual ~InputMonitor() = default;
  // Prepares the watch on the calling thread; the error is a sentence. At most one watch at a time.
  virtual std::expected<void, std::string> open(InputNotices notices) = 0;
  // Delivers notices on the calling thread until stop(); the watch is closed when it returns.
  virtual void run() = 0;
  // From any thread: run() returns soon. Called before run(), run() returns at once, so an
  // opened watch that is no longer wanted is closed by stop() and then run().
  virtual void stop() = 0;
  // From any thread, after an interruption notice.
  virtual void resume() = 0;
};

}  // namespace ferrowhistle::platform
