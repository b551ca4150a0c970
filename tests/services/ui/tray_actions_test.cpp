/*
 * Checks what each tray menu item and icon click sets off. The callbacks in TrayActions only note
 * that they were called, while events go to the in-memory shell and vocabulary sets to a test
 * database. Some items act at once and others run on the task runtime, so those tests wait for the
 * effect before checking it.
 */
#include "services/ui/tray_actions.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/task_runtime.h"
#include "dictionary_fixture.h"
#include "services/dictionary/vocab_sets.h"
#include "support/eventually.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::ui {
namespace {

using namespace std::chrono_literals;

class TrayActionsTest : public dictionary::testing::DatabaseTest {
 protected:
  TrayActionsTest() : runtime_(1, 1) {}

  // The last four members are the callbacks for showing, quitting, toggling and auto-paste; each
  // one writes its own word into calls_.
  TrayActions actions() {
    return TrayActions{state_->db,
                       state_->engine,
                       shell_,
                       runtime_,
                       [this] { record("show"); },
                       [this] { record("quit"); },
                       [this] { record("toggle"); },
                       [this] { record("auto-paste"); }};
  }
  // Adds the names of the events sent so far to the entry, which makes the order visible. A bare
  // "show" proves that no event came first; had the update event been sent earlier, the entry
  // would read "show|tray-open-update". The lock is needed because toggle is recorded from a task.
  void record(const std::string& what) {
    std::lock_guard lock(mutex_);
    calls_.push_back(what);
    for (const auto& event : shell_.events()) calls_.back() += "|" + event.name;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& event : shell_.events()) names.push_back(event.name);
    return names;
  }
  template <class Check>
  void wait_until(Check check) {
    ferrowhistle::testing::eventually(check);
  }
  bool active(const std::string& name) {
    return number("SELECT active FROM vocab_sets WHERE name = '" + name + "'") == 1;
  }

  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(TrayActionsTest, EachItemDoesItsOneThing) {
  const TrayActions tray = actions();
  handle_tray_menu_event(tray, "show");
  handle_tray_menu_event(tray, "quit");
  handle_tray_menu_event(tray, "status");  // an information item
  handle_tray_menu_event(tray, "no-such-item");
  EXPECT_EQ(calls(), (std::vector<std::string>{"show", "quit"}));
  EXPECT_TRUE(events().empty());

  // The core's setting, not a page's copy: the pages hear of it from the core.
  handle_tray_menu_event(tray, "toggle-auto-paste");
  EXPECT_EQ(calls().back(), "auto-paste");
  EXPECT_TRUE(events().empty());

  // The main window is shown before the page hears about the update.
  handle_tray_menu_event(tray, "update");
  // An exact "show" with nothing after it means the window came before the event.
  EXPECT_EQ(calls().back(), "show");
  EXPECT_EQ(events().back(), "tray-open-update");

  handle_tray_menu_event(tray, "toggle");  // as a task
  // The fifth entry is the toggle, after show, quit, auto-paste and the show made by update.
  wait_until([&] { return calls().size() == 5; });
  // Only the first six letters are compared, because the update event sent above is by now
  // appended to the entry.
  EXPECT_EQ(calls().back().substr(0, 6), "toggle");
}

// One click brings both a press and a release; acting on the release alone shows the window once.
TEST_F(TrayActionsTest, OnlyAReleasedLeftClickOnTheIconShowsTheMainWindow) {
  const TrayActions tray = actions();
  handle_tray_icon_click(tray, platform::MouseButton::Right, platform::MouseButtonState::Up);
  handle_tray_icon_click(tray, platform::MouseButton::Left, platform::MouseButtonState::Down);
  handle_tray_icon_click(tray, platform::MouseButton::Middle, platform::MouseButtonState::Up);
  EXPECT_TRUE(calls().empty());
  handle_tray_icon_click(tray, platform::MouseButton::Left, platform::MouseButtonState::Up);
  EXPECT_EQ(calls(), std::vector<std::string>{"show"});
}

TEST_F(TrayActionsTest, ASetItemFlipsThatSetOnTheBlockingPool) {
  exec(
      "INSERT INTO vocab_sets (name, active, created_at) VALUES ('Auto Claims', 1, 'now'), ('auto claims x', 0, "
      "'now')");
  // Everything after the "vocab-set:" prefix is the set's name, blanks and capitals included.
  handle_tray_menu_event(actions(), "vocab-set:Auto Claims");
  // The event is sent after the change is stored, so once it is seen the database can be read.
  wait_until([&] { return !events().empty(); });
  EXPECT_FALSE(active("Auto Claims"));
  EXPECT_EQ(events(), std::vector<std::string>{"vocab-sets-changed"});

  // Called directly, the switch is done on return and needs no wait. It turns an inactive set on,
  // where the menu item above turned an active one off.
  switch_vocab_set_from_tray(state_->db, state_->engine, shell_, "auto claims x");
  EXPECT_TRUE(active("auto claims x"));
}

TEST_F(TrayActionsTest, ASetDeletedMeanwhileOrADifferentlyCasedNameChangesNothing) {
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('Auto Claims', 1, 'now')");
  ferrowhistle::testing::LogCapture logs;
  switch_vocab_set_from_tray(state_->db, state_->engine, shell_, "Gone");
  // Names are matched with their exact case, so this must not flip "Auto Claims". An unknown or
  // empty name is likewise passed over without an event or a log line.
  switch_vocab_set_from_tray(state_->db, state_->engine, shell_, "auto claims");
  switch_vocab_set_from_tray(state_->db, state_->engine, shell_, "");
  EXPECT_TRUE(active("Auto Claims"));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace ferrowhistle::ui
