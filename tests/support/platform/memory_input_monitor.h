#pragma once
// A desktop input watcher for tests: the test plays the user (keys, clicks, focus changes) and
// the desktop (interruptions); notices are delivered on the thread inside run(), as on a desktop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/input_monitor.h"

namespace ferrowhistle::platform {

class MemoryInputMonitor final : public InputMonitor {
 public:
  std::expected<void, std::string> open(InputNotices notices) override;
  void run() override;
  void stop() override;
  void resume() override;

  // The next open() fails with `error`, or (with a hold) blocks until release_open().
  void fail_open(std::optional<std::string> error);
  void hold_open(bool hold);
  // The user's input, delivered in order on the monitor's thread; each call returns once the
  // notice has been handled.
  void type(std::string_view text, MonitoredModifiers modifiers = {});
  void press(MonitoredKey key, std::string text = {}, MonitoredModifiers modifiers = {});
  void click();
  void change_focus();
  void interrupt();

  bool is_open();
  bool is_running();
  int opens();
  int resumes();
  // Waits (real time) until run() is delivering notices; false after a second.
  bool wait_running();

 private:
  void deliver(std::function<void(const InputNotices&)> notice);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<InputNotices> notices_;
  std::deque<std::function<void(const InputNotices&)>> queue_;
  std::optional<std::string> open_error_;
  bool hold_open_ = false;
  bool running_ = false;
  bool stop_requested_ = false;
  std::uint64_t delivered_ = 0;
  std::uint64_t queued_ = 0;
  int opens_ = 0;
  int resumes_ = 0;
};

}  // namespace ferrowhistle::platform
