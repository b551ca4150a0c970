/*
 * Checks how the main window is shown, hidden and toggled, using an in-memory shell that records
 * each operation and a list of running applications with one in front. Showing stores that
 * application in the paste state and may take a saved window position from it, so the state
 * carries data from one call to the next. The recorded operations are compared as an ordered list,
 * which makes their sequence part of what is tested.
 */
#include "services/ui/main_window.h"

#include <gtest/gtest.h>

#include "services/paste/paste_state.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::ui {
namespace {

// An operation without a detail still gets its colon, hence "show:" in the expected lists.
std::vector<std::string> actions(platform::MemoryShell& shell) {
  std::vector<std::string> found;
  for (const auto& operation : shell.operations()) found.push_back(operation.action + ":" + operation.detail);
  return found;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // An application must be in front beforehand, or showing the window would have nothing to
  // remember.
  MainWindowTest() {
    apps_.launch({"Editor", 31});
    apps_.bring_to_front(31);
  }
  platform::MemoryShell shell_;
  platform::MemoryDesktopApps apps_;
  paste::PasteState paste_;
  Guarded<std::optional<platform::PhysicalPosition>>& position_ = paste_.main_window_position;
};

TEST_F(MainWindowTest, ShowingRemembersTheFrontApplicationAndFocusesTheWindow) {
  show_main_window(shell_, apps_, paste_);
  EXPECT_EQ(paste::stored_previous_app(paste_.targets), std::optional(paste::TargetApp{"Editor", 31}));
  EXPECT_EQ(actions(shell_), (std::vector<std::string>{"activate:", "show:", "focus:"}));
  EXPECT_TRUE(shell_.window_has_focus(platform::kMainWindow));
}

TEST_F(MainWindowTest, TheSavedPlaceIsUsedOnce) {
  position_.set(platform::PhysicalPosition{40, 60});
  show_main_window(shell_, apps_, paste_);
  // The move comes before the show, so the window appears at its saved place at once.
  EXPECT_EQ(actions(shell_), (std::vector<std::string>{"activate:", "move:40,60", "show:", "focus:"}));
  shell_.clear_records();
  show_main_window(shell_, apps_, paste_);
  EXPECT_EQ(actions(shell_), (std::vector<std::string>{"activate:", "show:", "focus:"}));
}

TEST_F(MainWindowTest, ToggleHidesAVisibleWindowAndShowsAHiddenOne) {
  ASSERT_TRUE(toggle_window(shell_, apps_, paste_));
  EXPECT_TRUE(shell_.is_window_visible(platform::kMainWindow));
  EXPECT_EQ(paste::stored_previous_app(paste_.targets)->name, "Editor");
  ASSERT_TRUE(toggle_window(shell_, apps_, paste_));
  EXPECT_FALSE(shell_.is_window_visible(platform::kMainWindow));

  // Shown directly through the shell, so that the next toggle takes the hiding path and meets the
  // failure.
  shell_.show_window(platform::kMainWindow);
  shell_.fail_hide(platform::kMainWindow, "The window cannot be hidden.");
  EXPECT_EQ(toggle_window(shell_, apps_, paste_).error(), "The window cannot be hidden.");
  EXPECT_EQ(hide_main_window(shell_).error(), "The window cannot be hidden.");
}

TEST_F(MainWindowTest, AMissingMainWindowIsASuccessfulNoOp) {
  shell_.remove_window(platform::kMainWindow);
  EXPECT_TRUE(toggle_window(shell_, apps_, paste_));
  EXPECT_TRUE(hide_main_window(shell_));
  show_main_window(shell_, apps_, paste_);
  // Three calls leave a single "activate:", and no move, show or focus is tried on the absent
  // window.
  EXPECT_EQ(actions(shell_), std::vector<std::string>{"activate:"});
}

}  // namespace
}  // namespace ferrowhistle::ui
