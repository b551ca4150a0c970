#pragma once
// Running applications for tests: the front application is set by the test; activation moves it.
// Once asked to, it tells a waiting caller of each change of the front, as an X desktop does.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/desktop_apps.h"

namespace ferrowhistle::platform {

class MemoryDesktopApps final : public DesktopApps {
 public:
  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> running_app_name(std::int64_t pid) override;
  void activate(std::int64_t pid) override;
  bool wait_for_front_change(const std::stop_token& stop) override;

  void launch(RunningApp app);
  void quit(std::int64_t pid);
  void bring_to_front(std::optional<std::int64_t> pid);
  // When false, activation requests are ignored (an application that refuses the focus).
  void set_activation_works(bool works);
  int activation_requests() const;
  // From now on the desktop tells each change of the front application.
  void tell_front_changes();

 private:
  mutable std::mutex mutex_;
  std::vector<RunningApp> running_;
  std::optional<std::int64_t> front_;
  bool activation_works_ = true;
  int activation_requests_ = 0;
  bool tells_changes_ = false;
  int changes_ = 0;
  int changes_seen_ = 0;
  std::condition_variable_any changed_;
};

}  // namespace ferrowhistle::platform
