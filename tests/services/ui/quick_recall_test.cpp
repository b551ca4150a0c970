/*
 * Checks when the quick recall palette shows itself and when it goes away again. Each showing is
 * recorded in a RecallShown, which holds the time and a generation number; delayed work compares
 * that number to learn whether it still concerns the current showing. A focus loss soon after
 * showing leads to a second look, a later one hides at once. A palette shown without focus is
 * watched by a repeating timer instead.
 */
#include "services/ui/quick_recall.h"

#include <gtest/gtest.h>

#include "services/paste/paste_targets.h"
#include "support/manual_clock.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_shell.h"

using namespace ferrowhistle;
using namespace std::chrono_literals;

namespace {

class QuickRecallTest : public ::testing::Test {
 protected:
  QuickRecallTest() {
    // Keeps delayed work in a list instead of waiting, so a test decides when the second look
    // happens. The delay itself is checked here, once for each piece of work queued.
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
    // The list is emptied before the work runs, so work that queues more would not change the
    // vector being walked.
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
  // The time of the focus loss is passed in, measured from the recorded showing: 400 ms is past
  // the grace period, while the 100 ms used below is within it.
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

// Same start as the test above, but focus does not come back, so the second look hides the
// palette.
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
  // The second showing raises the generation, so the look queued for the first one must do
  // nothing, even though the palette is again unfocused when it runs.
  show();
  shell_.drop_focus();
  run_pending();
  EXPECT_TRUE(shell_.is_window_visible(platform::kRecallWindow)) << "the generation changed";
  // shown_at() now reads the second showing, so this loss counts as 500 ms after that one and
  // hides without another look.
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

TEST(QuickRecallShortcutTest, PressRemembersTheTargetCentresShowsFocusesAndTellsOnlyThePalette) {
  platform::MemoryShell shell;
  platform::MemoryDesktopApps apps;
  apps.launch({"Editor", 4242});
  apps.bring_to_front(4242);
  paste::PasteTargetState targets;
  ui::RecallShown recall;
  // The shortcut reports both press and release. Acting on the release as well would show the
  // palette twice for one keystroke.
  ui::show_quick_recall(shell, apps, targets, recall, platform::KeyState::Released);
  EXPECT_TRUE(shell.events().empty());
  EXPECT_TRUE(shell.operations().empty());
  EXPECT_EQ(recall.generation.load(), 0u);
  ui::show_quick_recall(shell, apps, targets, recall, platform::KeyState::Pressed);
  EXPECT_EQ(recall.generation.load(), 1u);
  // The app in front at the press is kept as the paste target, since the palette takes the focus
  // right afterwards.
  EXPECT_EQ(targets.previous_app_name.get(), std::optional<std::string>("Editor"));
  EXPECT_TRUE(shell.window_has_focus(platform::kRecallWindow));
  std::vector<std::string> actions;
  for (const auto& operation : shell.operations()) actions.push_back(operation.action);
  EXPECT_EQ(actions, (std::vector<std::string>{"center", "show", "focus"}));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].name, "recall-shown");
  EXPECT_EQ(shell.events()[0].window, "recall");
}

// After a failed paste: a palette the user never clicks goes after 32 rounds of 250 ms.
class UnfocusedRecallTest : public ::testing::Test {
 protected:
  // Hands the watch the generation of this showing; a later mark_recall_shown makes that number
  // out of date and so ends the watch.
  void show_unfocused() {
    generation_ = ui::mark_recall_shown(recall_);
    shell_.show_window(platform::kRecallWindow);
    shell_.drop_focus();
    ui::hide_unfocused_recall(shell_, clock_, generation_, recall_);
  }
  bool visible() { return shell_.is_window_visible(platform::kRecallWindow); }

  platform::MemoryShell shell_;
  ferrowhistle::testing::ManualClock clock_;
  ui::RecallShown recall_;
  std::uint64_t generation_ = 0;
};

TEST_F(UnfocusedRecallTest, NeverFocusedPaletteIsHiddenAfterEightSeconds) {
  show_unfocused();
  // 7750 ms is 31 rounds of 250 ms, one short of the limit. The next 250 ms completes round 32 and
  // hides the palette.
  clock_.advance(7750ms);
  EXPECT_TRUE(visible());
  clock_.advance(250ms);
  EXPECT_FALSE(visible());
  EXPECT_EQ(clock_.pending(), 0u);
}

// Each of the three reasons ends the watch at its next round, and an empty clock shows that no
// further round was queued.
TEST_F(UnfocusedRecallTest, GivesUpWhenShownAgainFocusedOrHidden) {
  show_unfocused();
  clock_.advance(2s);
  ui::mark_recall_shown(recall_);  // the shortcut pressed meanwhile
  clock_.advance(10s);
  EXPECT_TRUE(visible());
  EXPECT_EQ(clock_.pending(), 0u);

  show_unfocused();
  clock_.advance(1s);
  shell_.focus_window(platform::kRecallWindow);
  clock_.advance(250ms);
  EXPECT_EQ(clock_.pending(), 0u);
  // Losing focus again does not revive the watch: a palette the user has once focused is no longer
  // its concern.
  shell_.drop_focus();
  clock_.advance(10s);
  EXPECT_TRUE(visible());

  show_unfocused();
  clock_.advance(1s);
  shell_.hide_window(platform::kRecallWindow);
  clock_.advance(250ms);
  EXPECT_EQ(clock_.pending(), 0u);
}

}  // namespace
