#pragma once
// The desktop's running applications: which one is in front, and bringing one to the front.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace ferrowhistle::platform {

struct RunningApp {
  std::string name;  // as the desktop shows it
  std::int64_t pid = 0;
};

class DesktopApps {
 public:
  virtual ~DesktopApps() = default;
  // Never blocks for long; safe from any thread.
  virtual std::optional<RunningApp> frontmost() = 0;
  // The name of the running application with this process id; nothing when none runs (a pid
  // reused by another program gives that program's name).
  virtual std::optional<std::string> running_app_name(std::int64_t pid) = 0;
  // Asks the desktop to bring the application's window to the front; does not wait.
  virtual void activate(std::int64_t pid) = 0;
  // Blocks until the application in front may have changed or `stop` is requested, then answers
  // true. A desktop that does not tell such changes answers false at once: the caller looks again
  // after a while of its own. One caller at a time.
  virtual bool wait_for_front_change(const std::stop_token& stop) {
    (void)stop;
    return false;
  }
};

}  // namespace ferrowhistle::platform
