// The notice sender in front of a desktop that is stuck on a notice: sending never waits, the
// oldest waiting notices make way for new ones, and what waits is shown in order once the desktop
// takes notices again.
#include "platform/notice_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

// Shows nothing until released, then records each notice's title.
class StuckDesktop final : public Notifications {
 public:
  std::expected<void, std::string> show(const Notice& notice) override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    shown_.push_back(notice.title);
    changed_.notify_all();
    return {};
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool wait_for(const std::function<bool(int started, const std::vector<std::string>& shown)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return done(started_, shown_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int started_ = 0;
  std::vector<std::string> shown_;
};

TEST(NoticeSenderTest, AStuckDesktopHoldsUpNoSenderAndOnlyTheNewestNoticesWait) {
  StuckDesktop desktop;
  NoticeSender sender(desktop);
  sender.send({"take 1", ""});
  ASSERT_TRUE(desktop.wait_for([](int started, const auto&) { return started == 1; }));
  // Returns at once although the desktop has not taken the first.
  for (int take = 2; take <= 40; ++take) sender.send({"take " + std::to_string(take), ""});
  EXPECT_EQ(sender.dropped(), 39 - NoticeSender::kWaiting);

  desktop.release();
  ASSERT_TRUE(desktop.wait_for([](int, const auto& shown) { return shown.size() == 1 + NoticeSender::kWaiting; }));
  std::vector<std::string> expected{"take 1"};
  for (int take = 41 - static_cast<int>(NoticeSender::kWaiting); take <= 40; ++take) {
    expected.push_back("take " + std::to_string(take));
  }
  EXPECT_TRUE(desktop.wait_for([&](int, const auto& shown) { return shown == expected; }));
}

}  // namespace
}  // namespace ferrowhistle::platform
