/*
 * Checks the paste target from detection to activation: which application counts as a target, how
 * it is remembered, which candidate wins, and how it is brought to the front. Tracking passes
 * write the front application to the shared PasteTargetState, and remember_previous_app falls back
 * to that slot when the front holds no usable target. The desktop is in memory and the clock is
 * manual, so waits are measured in exact simulated milliseconds. The tracker cases also run a real
 * thread, so they wait for each result before changing the front again.
 */
#include "services/paste/paste_targets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_desktop_apps.h"

using namespace ferrowhistle::paste;
using namespace std::chrono_literals;
using ferrowhistle::platform::MemoryDesktopApps;

namespace {

const TargetApp kNotes{"Notes", 301};
const TargetApp kMail{"Mail", 302};
const TargetApp kEditor{"Editor", 303};

// The product name must come first and end at a word boundary: "Ferrowhistle Beta" is own, while
// "Ferrowhistle2" and "My Ferrowhistle" are not.
TEST(PasteTargetTest, OwnNamesAreTrimmedAndCaseFolded) {
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {"Ferrowhistle", true},
      {"  FERROWHISTLE  ", true},
      {"ferrowhistle.exe", true},
      {"Ferrowhistle Insurance", true},
      {"Ferrowhistle Beta", true},
      {"Ferrowhistle2", false},
      {"Notes", false},
      {"My Ferrowhistle", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_app_name(c.name), c.own) << c.name;
  // Blank, absent and own names all become JSON null, without quotes; any other name is trimmed
  // and quoted.
  EXPECT_EQ(overlay_app_name_json(std::string("   ")), "null");
  EXPECT_EQ(overlay_app_name_json(std::nullopt), "null");
  EXPECT_EQ(overlay_app_name_json(std::string(" Notes ")), "\"Notes\"");
  EXPECT_EQ(overlay_app_name_json(std::string("ferrowhistle legal")), "null");
}

// This filter is wider than is_own_app_name: "Ferrowhistle2" is not an own name there, yet it is
// refused here because it contains the product name.
TEST(PasteTargetTest, FrontmostRefusesThisProgramAndNamesContainingTheProduct) {
  MemoryDesktopApps apps;
  apps.launch({"Notes", 301});
  apps.launch({"Ferrowhistle2", 400});
  // The name gives nothing away, so only the process id can get this entry refused.
  apps.launch({"Own window", ::getpid()});
  apps.launch({"", 401});
  apps.bring_to_front(301);
  EXPECT_EQ(frontmost_app(apps), kNotes);
  // The cast gives the braced list a single element type, which the range-for needs to deduce it.
  for (std::int64_t pid : {400, static_cast<int>(::getpid()), 401}) {
    apps.bring_to_front(pid);
    EXPECT_FALSE(frontmost_app(apps)) << pid;
  }
}

TEST(PasteTargetTest, RememberFallsBackToTheTrackersLastApplication) {
  PasteTargetState state;
  MemoryDesktopApps apps;
  apps.launch({"Notes", 301});
  apps.launch({"Ferrowhistle Insurance", 500});
  apps.bring_to_front(301);
  track_paste_target_once(apps, state);
  apps.bring_to_front(500);
  // A pass that finds an own window in front must leave the slot alone; clearing it would lose
  // Notes, the only fallback left.
  track_paste_target_once(apps, state);
  EXPECT_EQ(state.last_external_app.get(), kNotes);
  EXPECT_EQ(remember_previous_app(apps, state), "Notes");
  EXPECT_EQ(state.previous_app_name.get(), "Notes");

  // The own window is still in front and no pass has filled this state, so there is nothing to
  // remember and the slot stays empty.
  PasteTargetState empty;
  EXPECT_FALSE(remember_previous_app(apps, empty));
  EXPECT_FALSE(empty.previous_app.get());
}

// The order is stop app, then start app, then last app used. NotSeen and OwnOrNone both fall
// through to the start app and differ only in the reason given.
TEST(PasteTargetTest, ChoiceTable) {
  const struct {
    std::optional<TargetApp> start;
    StopTarget stop;
    std::optional<TargetApp> last;
    std::optional<TargetApp> target;
    const char* reason;
  } cases[] = {
      {std::nullopt, kMail, kEditor, kMail, "app in front at stop"},
      {kNotes, kMail, kEditor, kMail, "app in front at stop"},
      {kNotes, NotSeen{}, kEditor, kNotes, "start app, no stop target seen"},
      {kNotes, OwnOrNone{}, kEditor, kNotes, "start app, Ferrowhistle was in front at stop"},
      {std::nullopt, OwnOrNone{}, kEditor, kEditor, "last app used"},
      {std::nullopt, NotSeen{}, std::nullopt, std::nullopt, "no app known"},
  };
  for (const auto& c : cases) {
    const auto choice = choose_paste_target(c.start, c.stop, c.last);
    EXPECT_EQ(choice.target, c.target) << c.reason;
    EXPECT_EQ(choice.reason, c.reason);
  }
}

TEST(PasteTargetTest, ActivationWaitsForTheTargetAndGivesUpAfterTwoSeconds) {
  MemoryDesktopApps apps;
  apps.launch({"Notes", 301});
  ferrowhistle::testing::ManualClock clock;
  EXPECT_TRUE(activate_target(apps, kNotes, clock));
  EXPECT_EQ(clock.elapsed(), 0ms);

  // With nothing in front and activation switched off, a request is counted but changes nothing,
  // so the call has to run its full wait.
  apps.bring_to_front(std::nullopt);
  apps.set_activation_works(false);
  EXPECT_FALSE(activate_target(apps, kNotes, clock));
  EXPECT_EQ(clock.elapsed(), 2000ms) << "checked every 20 ms for two seconds";

  // The focus comes back late, as from a pill the compositor unmaps only after a moment.
  const auto before = clock.elapsed();
  // Activation is still off, so only this step can bring Notes forward. 1200 ms is a multiple of
  // the 20 ms interval, so the 60th wait ends exactly on it; a delay of 1210 ms would be noticed
  // only at 1220.
  clock.run_after(1200ms, [&apps] { apps.bring_to_front(301); });
  EXPECT_TRUE(activate_target(apps, kNotes, clock));
  EXPECT_EQ(clock.elapsed() - before, 1200ms);

  EXPECT_FALSE(activate_target(apps, TargetApp{"Gone", 0}, clock));
  EXPECT_FALSE(activate_target(apps, kMail, clock)) << "not running";
  // Five calls make three requests: one for each call on the running Notes, however long it polls,
  // and none for pid 0 or for Mail, which was never launched.
  EXPECT_EQ(apps.activation_requests(), 3);
}

TEST(PasteTargetTest, APidNowUsedByAnotherProgramCountsAsNoLongerRunning) {
  ferrowhistle::testing::LogCapture logs;
  ferrowhistle::testing::ManualClock clock;
  MemoryDesktopApps apps;
  // The pid alone would match, so the running application's name has to be compared as well before
  // any request is made.
  apps.launch({"Calculator", kNotes.pid});  // Notes quit and its pid was handed on
  EXPECT_FALSE(activate_target(apps, kNotes, clock));
  EXPECT_EQ(apps.activation_requests(), 0) << "the other program is never brought to the front";
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "activate_target: 'Notes' (pid 301) is no longer running"));
}

// The tracker's thread notes each new front application and ends with its owner, so that it never
// reads the desktop-apps object or the slots after they are gone.
TEST(PasteTargetTest, TheTrackerFollowsTheFrontApplicationUntilItsOwnerGoes) {
  using ferrowhistle::testing::eventually;
  MemoryDesktopApps apps;
  apps.launch({"Notes", kNotes.pid});
  apps.launch({"Mail", kMail.pid});
  apps.bring_to_front(kNotes.pid);
  ferrowhistle::testing::ManualClock clock;
  // The desktop, clock and state are declared outside the inner block, so they outlive the tracker
  // whose thread uses them.
  PasteTargetState state;
  {
    PasteTargetTracker tracker;
    tracker.start(apps, clock, state);
    // A repeated start must not disturb the tracking.
    tracker.start(apps, clock, state);
    // Notes must be recorded before the front changes, or the thread might see only Mail.
    ASSERT_TRUE(eventually([&] { return state.last_external_app.get() == kNotes; }));
    apps.bring_to_front(kMail.pid);
    ASSERT_TRUE(eventually([&] { return state.last_external_app.get() == kMail; }));
  }
  // A thread still looking on a timer would wake during the ten simulated seconds and replace Mail
  // with Notes.
  apps.bring_to_front(kNotes.pid);
  clock.advance(10s);
  EXPECT_EQ(state.last_external_app.get(), kMail) << "no pass after the tracker went";
}

// Where the desktop tells each change of the front, the tracker sleeps until one comes instead of
// looking on a timer, and its owner's stop still ends the wait.
TEST(PasteTargetTest, TheTrackerSleepsUntilTheDesktopTellsOfAChange) {
  using ferrowhistle::testing::eventually;
  MemoryDesktopApps apps;
  // Switched on before the tracker starts, so that it waits for notices from the outset.
  apps.tell_front_changes();
  apps.launch({"Notes", kNotes.pid});
  apps.launch({"Mail", kMail.pid});
  apps.bring_to_front(kNotes.pid);
  ferrowhistle::testing::ManualClock clock;
  PasteTargetState state;
  {
    PasteTargetTracker tracker;
    tracker.start(apps, clock, state);
    ASSERT_TRUE(eventually([&] { return state.last_external_app.get() == kNotes; }));
    apps.bring_to_front(kMail.pid);
    ASSERT_TRUE(eventually([&] { return state.last_external_app.get() == kMail; }));
    // This change comes through an activation request instead of bring_to_front, and it must wake
    // the tracker too.
    apps.activate(kNotes.pid);
    ASSERT_TRUE(eventually([&] { return state.last_external_app.get() == kNotes; }));
  }
  // Sleeping on this clock moves it forward, so a single timed look would leave a non-zero
  // reading.
  EXPECT_EQ(clock.elapsed(), 0ms) << "no look on a timer";
}

}  // namespace
