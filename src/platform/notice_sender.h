#pragma once
// Hands notices to the desktop one at a time on a thread of its own, so that a notification
// service that is slow or never answers holds up nothing else. At most a few notices wait; a new
// one past that drops the oldest waiting, which is stale by then.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/notifications.h"

namespace ferrowhistle::platform {

class NoticeSender final : public Notifications {
 public:
  static constexpr std::size_t kWaiting = 4;

  explicit NoticeSender(Notifications& desktop);
  // Waits for the notice being handed over (its own deadline bounds that); drops those waiting.
  ~NoticeSender() override;
  NoticeSender(const NoticeSender&) = delete;
  NoticeSender& operator=(const NoticeSender&) = delete;

  // Returns at once.
  void send(Notice notice);
  // Queues the notice like send(); a failure of the desktop is only logged.
  std::expected<void, std::string> show(const Notice& notice) override;
  // Notices dropped unsent because newer ones came while the desktop was busy.
  std::uint64_t dropped() const;

 private:
  void run();

  Notifications& desktop_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Notice> waiting_;
  std::uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace ferrowhistle::platform
