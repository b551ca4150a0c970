#include "services/ui/quick_recall.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_desktop_apps.h"
#include "platform/memory/memory_shell.h"

using namespace ferrowhistle;
using namespace std::chrono_literals;

namespace {

class QuickRecallTest : public ::testing::Test {
 protected:
  QuickRecallTest() {
    after_ = [this](std::chrono::milliseconds delay, std::function<void()> work) {
      EXPECT_EQ(delay, ui::kRecallSecondLook);
      pending_.push_back(std::move(work));
    };
  }
  void show() {
    ui::mark_recall_shown(recall_);
    shell_.show_window(platform::kRecallWindow);
    shell_.focus_window(platform::kRecallWindow);
  }
  std::chrono::steady_clock::time_point shown_at() { return *recall_.shown_at.get(); }
  void run_pending() {
    auto work = std::move(pending_);
    pending_.clear();
    for (auto& w : work) w();
  }

  platform::MemoryShell shell_;
  ui::RecallShown recall_;
  ui::Delayed after_;
  std::vector<std::function<void()>> pending_;
};

TEST_F(QuickRecallTest, FocusLossAfterTheGracePeriodHidesAtOnce) {
  show();
  ui::on_recall_focus_lost(shell_, after_, recall_, shown_at() + 400ms);
  EXPECT_FALSE(shell_.is_window_visible(platform::kRecallWindow));
  EXPECT_TRUE(pending_.empty());
}

TEST_F(QuickRecallTest, EarlyFocusLossLooksAgainAndKeepsAFocusedPalette) {
  show();
  shell_.drop_focus();
  ui::on_recall_focus_lost(shell_, after_, recall_, shown_at() + 100ms);
  EXPECT_TRUE(shell_.is_window_visible(platform::kRecallWindow));
  shell_.focus_window(platform::kRecallWindow);  // regained within 350 ms
  run_pending();
  EXPECT_TRUE(shell_.is_window_visible(platform::kRecallWindow));
}

TEST_F(QuickRecallTest, EarlyFocusLossHidesWhenStillUnfocused) {
  show();
  shell_.drop_focus();
  ui::on_recall_focus_lost(shell_, after_, recall_, shown_at() + 100ms);
  run_pending();
  EXPECT_FALSE(shell_.is_window_visible(platform::kRecallWindow));
}

TEST_F(QuickRecallTest, ShowingAgainCancelsThePendingLook) {
  show();
  shell_.drop_focus();
  ui::on_recall_focus_lost(shell_, after_, recall_, shown_at() + 100ms);
  show();
  shell_.drop_focus();
  run_pending();
  EXPECT_TRUE(shell_.is_window_visible(platform::kRecallWindow)) << "the generation changed";
  ui::on_recall_focus_lost(shell_, after_, recall_, shown_at() + 500ms);
  EXPECT_FALSE(shell_.is_window_visible(platform::kRecallWindow));
}

// A palette whose showing was never recorded has no grace period: it hides without a second look.
TEST_F(QuickRecallTest, NeverShownPaletteHidesAtOnce) {
  shell_.show_window(platform::kRecallWindow);
  ui::on_recall_focus_lost(shell_, after_, recall_);
  EXPECT_FALSE(shell_.is_window_visible(platform::kRecallWindow));
  EXPECT_TRUE(pending_.empty());
}

TEST(QuickRecallShortcutTest, PressShowsFocusesAndAnnounces) {
  platform::MemoryShell shell;
  platform::MemoryDesktopApps apps;
  ui::show_quick_recall(shell, apps, platform::KeyState::Released);
  EXPECT_TRUE(shell.events().empty());
  const auto before = ui::recall_shown().generation.load();
  ui::show_quick_recall(shell, apps, platform::KeyState::Pressed);
  EXPECT_EQ(ui::recall_shown().generation.load(), before + 1);
  EXPECT_TRUE(shell.window_has_focus(platform::kRecallWindow));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].name, "recall-shown");
}

}  // namespace
