/*
 * Stands in for error dialogs, launch at login and access to other programs, keeping what was
 * asked so that a test can check it. The dialogs lock their list; the other two use plain public
 * fields without a lock, which the test reads and sets directly.
 */
#pragma once
// Desktop services for tests: they record what was asked and answer what the test set.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/desktop_services.h"

namespace ferrowhistle::platform {

class MemoryDialogs final : public Dialogs {
 public:
  struct Shown {
    std::string title;
    std::string message;
  };
  void show_error(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({title, message});
  }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

class MemoryLaunchAtLogin final : public LaunchAtLogin {
 public:
  std::expected<bool, std::string> is_enabled() override { return enabled; }
  std::expected<void, std::string> enable() override {
    // Counted before the error check, so failed attempts show too; a failure leaves the enabled
    // state unchanged.
    ++enable_calls;
    if (enable_error) return std::unexpected(*enable_error);
    enabled = true;
    return {};
  }
  std::expected<void, std::string> disable() override {
    enabled = false;
    return {};
  }
  bool enabled = false;
  int enable_calls = 0;
  std::optional<std::string> enable_error;
};

class MemoryAccessibility final : public Accessibility {
 public:
  bool can_reach_other_programs() override { return trusted; }
  // Asking only counts the request: access changes when the test sets the field, not through the
  // question.
  bool ask_for_access() override {
    ++access_asks;
    return trusted;
  }
  bool trusted = true;
  int access_asks = 0;
};

}  // namespace ferrowhistle::platform
