#include "services/dictation/take_presses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/task_runtime.h"
#include "services/engine/take_progress.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "support/eventually.h"
#include "support/idle_recording_actions.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_shell.h"
#include "support/press_now.h"

using namespace ferrowhistle;
using namespace std::chrono_literals;

namespace {

class TakePressesTest : public ::testing::Test {
 protected:
  TakePressesTest() : runtime_(1, 1) {
    apps_.launch({"Notes", 301});
    apps_.bring_to_front(301);
  }

  dictation::TakePresses make(std::expected<void, std::string> start_result = {}) {
    RecordingActions actions = ferrowhistle::testing::idle_recording_actions();
    actions.start_recording = [this, start_result]() -> std::expected<void, std::string> {
      ++starts_;
      if (start_result) is_recording_.set(true);
      return start_result;
    };
    actions.spawn_stop_watchdog = [this] { ++watchdogs_; };
    actions.show_overlay = [this]() -> std::expected<void, std::string> {
      ++overlays_;
      return {};
    };
    actions.finish_take = [this] {
      if (finish_) finish_();
    };
    actions.adopt_recording = [this]() -> std::expected<void, std::string> {
      ++adopted_;
      is_recording_.set(true);
      return {};
    };
    return dictation::TakePresses(is_recording_, stop_requested_, takes_, targets_, shell_, apps_, runtime_,
                                  std::move(actions));
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : shell_.events()) names.push_back(event.name);
    return names;
  }

  Guarded<bool> is_recording_{false};
  std::atomic<bool> stop_requested_ = false;
  engine::TakeProgress takes_;
  paste::PasteTargetState targets_;
  platform::MemoryShell shell_;
  platform::MemoryGlobalShortcuts shortcuts_;
  platform::MemoryDesktopApps apps_;
  TaskRuntime runtime_;
  // What finishing a stopped take does (recognising it takes long on a busy machine).
  std::function<void()> finish_;
  // Counted on the runtime's threads when a key press arrives through the listener.
  std::atomic<int> starts_ = 0, watchdogs_ = 0, overlays_ = 0, adopted_ = 0;

  // A client's press, told what it did (kept in `told_`) unless nobody waits for it any more.
  PressReply reply(bool wanted = true) {
    return PressReply{
        .still_wanted = [wanted] { return wanted; },
        .tell =
            [this](const PressOutcome& outcome) {
              const std::lock_guard lock(told_mutex_);
              told_.push_back(outcome);
            },
    };
  }
  std::vector<PressOutcome> told() {
    const std::lock_guard lock(told_mutex_);
    return told_;
  }
  // Waits until the last press taken is no bounce for the next one.
  void past_the_debounce() {
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        ferrowhistle::testing::eventually([&] { return std::chrono::steady_clock::now() - since > kToggleDebounce; }));
  }
  std::mutex told_mutex_;
  std::vector<PressOutcome> told_;
};

TEST_F(TakePressesTest, IdlePressStartsATakeAndShowsTheOverlay) {
  auto shortcut = make();
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(overlays_, 1);
  EXPECT_EQ(event_names(), std::vector<std::string>{"global-recording-started"});
  EXPECT_EQ(targets_.previous_app_name.get(), "Notes");
}

// Asking the desktop which program is in front may take it a while: the take records first, and
// the program in front is still the one the user pressed in, so the text goes there. A take that
// did not start asks nothing.
TEST_F(TakePressesTest, TheMicrophoneStartsBeforeTheDesktopIsAskedWhichProgramIsInFront) {
  std::optional<std::string> known_at_start = "not started";
  RecordingActions actions = ferrowhistle::testing::idle_recording_actions();
  actions.start_recording = [this, &known_at_start]() -> std::expected<void, std::string> {
    known_at_start = targets_.previous_app_name.get();
    is_recording_.set(true);
    return {};
  };
  actions.show_overlay = []() -> std::expected<void, std::string> { return {}; };
  dictation::TakePresses recording(is_recording_, stop_requested_, takes_, targets_, shell_, apps_, runtime_,
                                   std::move(actions));
  ferrowhistle::testing::press_now(recording);
  EXPECT_EQ(known_at_start, std::nullopt);
  EXPECT_EQ(targets_.previous_app_name.get(), "Notes");

  is_recording_.set(false);
  targets_.previous_app_name.set(std::nullopt);
  auto refused = make(std::unexpected(std::string("No microphone")));
  ferrowhistle::testing::press_now(refused);
  EXPECT_EQ(targets_.previous_app_name.get(), std::nullopt);
}

TEST_F(TakePressesTest, PressWhileRecordingAsksTheWindowToStopAndArmsTheWatchdog) {
  auto shortcut = make();
  is_recording_.set(true);
  apps_.launch({"Mail", 302});
  apps_.bring_to_front(302);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_EQ(starts_, 0);
  EXPECT_TRUE(stop_requested_.load());
  EXPECT_EQ(watchdogs_, 1);
  EXPECT_EQ(event_names(), std::vector<std::string>{"global-toggle-recording"});
  EXPECT_EQ(targets_.stop_target.get(), paste::StopTarget(paste::TargetApp{"Mail", 302}));
}

TEST_F(TakePressesTest, PressWhileProcessingIsIgnored) {
  auto shortcut = make();
  takes_.processing.store(true);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_EQ(starts_, 0);
  EXPECT_TRUE(shell_.events().empty());
}

TEST_F(TakePressesTest, StartFailureIsReportedToEveryWindow) {
  auto shortcut = make(std::unexpected(std::string("Audio recorder not initialized")));
  ferrowhistle::testing::press_now(shortcut);
  ASSERT_EQ(shell_.events().size(), 1u);
  EXPECT_EQ(shell_.events()[0].name, "global-recording-error");
  EXPECT_EQ(shell_.events()[0].window, "");
  EXPECT_EQ(shell_.events()[0].payload, "Audio recorder not initialized");
  EXPECT_EQ(overlays_, 0);
}

TEST_F(TakePressesTest, OnlyAKeyPressToggles) {
  auto presses = make();
  RecordingShortcut shortcut(shortcuts_, [&presses] { presses.press(); });
  const auto chord = *shortcuts::parse_shortcut("CommandOrControl+Shift+Space");
  ASSERT_TRUE(shortcut.register_shortcut(chord));
  shortcuts_.press(chord, platform::KeyState::Released);
  shortcuts_.press(chord, platform::KeyState::Pressed);
  ferrowhistle::testing::eventually([&] { return starts_ > 0; });
  runtime_.stop();
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(watchdogs_, 0) << "a toggled release would have started the take, and the press stopped it";
}

// The key's presses go where the shortcut forwards them (to the presses held while the program
// starts) and toggle nothing themselves; held presses then run in the order pressed (a start, then
// the stop of that take), none taken for a bounce of another.
TEST_F(TakePressesTest, RoutedKeyPressesToggleNothingAndHeldOnesRunInOrder) {
  auto presses = make();
  std::atomic<int> routed = 0;
  RecordingShortcut key(shortcuts_, [&routed] { ++routed; });
  const auto chord = *shortcuts::parse_shortcut("CommandOrControl+Shift+Space");
  ASSERT_TRUE(key.register_shortcut(chord));
  shortcuts_.press(chord, platform::KeyState::Released);
  shortcuts_.press(chord, platform::KeyState::Pressed);
  EXPECT_EQ(routed, 1) << "a release is no press";
  EXPECT_TRUE(shell_.events().empty());

  presses.press_in_turn(std::nullopt);
  presses.press_in_turn(std::nullopt);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return watchdogs_ == 1; }));
  EXPECT_EQ(starts_, 1);
  EXPECT_TRUE(stop_requested_.load());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"global-recording-started", "global-toggle-recording"}));
  runtime_.stop();
}

// A flood of presses while the program starts: once the take path is ready the first starts a take
// and the second stops it, and every later one is told at once that the take is being finished,
// while it is — none waits for the take's recognition.
TEST_F(TakePressesTest, PressesHeldDuringTheStartAreAnsweredWhileTheTakeTheyStoppedIsFinished) {
  using Kind = platform::Outcome;
  std::promise<void> recognised;
  std::shared_future<void> done = recognised.get_future().share();
  finish_ = [done] { done.wait(); };
  auto shortcut = make();
  constexpr std::size_t kPresses = 12;
  for (std::size_t i = 0; i < kPresses; ++i) shortcut.press_in_turn(reply());
  const bool all_told = ferrowhistle::testing::eventually([&] { return told().size() == kPresses; }, 10s);
  recognised.set_value();
  ASSERT_TRUE(all_told) << told().size() << " of " << kPresses << " told";
  const auto outcomes = told();
  EXPECT_EQ(outcomes[0], (PressOutcome{Kind::RecordingStarted, {}}));
  EXPECT_EQ(outcomes[1], (PressOutcome{Kind::RecordingStopped, {}}));
  for (std::size_t i = 2; i < kPresses; ++i) {
    EXPECT_EQ(outcomes[i], (PressOutcome{Kind::NotDone, "Still finishing the last dictation. Try again in a moment."}));
  }
  EXPECT_EQ(starts_, 1);
  runtime_.stop();
}

// A press from the command line is told what it did: started, stopped, or why not; one whose client
// stopped waiting while it waited for a thread is not run at all.
TEST_F(TakePressesTest, APressFromTheCommandLineIsToldWhatItDid) {
  using Kind = platform::Outcome;
  auto shortcut = make();
  shortcut.press(reply(false));
  shortcut.press(reply());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return told().size() == 1; }));
  EXPECT_EQ(starts_, 1) << "the press nobody waited for did not run";
  shortcut.press(reply());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return told().size() == 2; }));
  past_the_debounce();
  shortcut.press(reply());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return told().size() == 3; }));
  is_recording_.set(false);
  takes_.processing.store(true);
  past_the_debounce();
  shortcut.press(reply());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return told().size() == 4; }));

  const auto outcomes = told();
  EXPECT_EQ(outcomes[0], (PressOutcome{Kind::RecordingStarted, {}}));
  EXPECT_EQ(outcomes[1].outcome, Kind::NotDone);
  EXPECT_NE(outcomes[1].reason.find("bounce"), std::string::npos) << outcomes[1].reason;
  EXPECT_EQ(outcomes[2], (PressOutcome{Kind::RecordingStopped, {}}));
  EXPECT_EQ(outcomes[3], (PressOutcome{Kind::NotDone, "Still finishing the last dictation. Try again in a moment."}));
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(watchdogs_, 1);
  runtime_.stop();
}

// A take pressed for while the program started becomes the take once the take path is ready: one
// still recording records on until the next press, one stopped already is finished at once. Taking
// it over is no press of its own: the next one is no bounce of it.
TEST_F(TakePressesTest, ATakePressedForDuringTheStartBecomesTheTake) {
  // Both live until the runtime has stopped: its tasks use them.
  auto recording_still = make();
  auto stopped_already = make();
  using Handed = dictation::EarlyTake::Handed;
  for (const Handed early : {Handed::Recording, Handed::Stopped}) {
    SCOPED_TRACE(early == Handed::Recording ? "recording still" : "stopped already");
    dictation::TakePresses& shortcut = early == Handed::Recording ? recording_still : stopped_already;
    adopted_ = 0;
    watchdogs_ = 0;
    is_recording_.set(false);
    stop_requested_.store(false);
    {
      const std::lock_guard lock(told_mutex_);
      told_.clear();
    }
    shortcut.adopt(early);
    EXPECT_EQ(adopted_, 1);
    EXPECT_EQ(starts_, 0);
    if (early == Handed::Stopped) {
      ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return watchdogs_ == 1; }));
      EXPECT_TRUE(stop_requested_.load());
      continue;
    }
    stop_requested_.store(false);
    shortcut.press(reply());
    ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return told().size() == 1; }));
    EXPECT_EQ(told()[0], (PressOutcome{platform::Outcome::RecordingStopped, {}}));
    // The press is told before its stop's guard is set: wait for the guard too.
    EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return watchdogs_ == 1; }));
    EXPECT_EQ(starts_, 0);
  }
  runtime_.stop();
}

}  // namespace
