/*
 * Checks where the overlay pill is placed, which script calls its page receives, when it hides
 * again, and how app icons are looked up and cached. Shell, icon source and clock are in-memory
 * fakes, so a test reads back recorded operations and moves time itself. Showing the overlay
 * places and shows the window, sends setRecording, then fetches the icon on the blocking thread.
 * An Overlay is built anew for each call; what links one take to the next, the generation counter
 * and the icon cache, lives in the shared UiState.
 */
#include "services/ui/overlay.h"

#include <gtest/gtest.h>

#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/paste/paste_targets.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_tray.h"

namespace ferrowhistle::ui {
namespace {

using namespace std::chrono_literals;
using platform::Display;
using platform::PhysicalPosition;

// The window width is in points and the answer in physical pixels, so the width is multiplied by
// the screen's scale before centring. With scale 1.5, 480 points become 720 pixels, x is (3000 -
// 720) / 2 = 1140, and the 80 point top margin becomes 120. The screen's own origin is added last:
// -1280 + (1280 - 480) / 2 = -880.
TEST(OverlayPlacement, CentredUnderTheTopOfTheScreen) {
  const struct {
    Display display;
    double window_width;
    PhysicalPosition expected;
  } cases[] = {
      {{0, 0, 1920, 1080, 1.0}, 480, {720, 80}},
      {{0, 0, 2880, 1800, 2.0}, 480, {960, 160}},     // 1440 points wide, doubled
      {{1920, 0, 2560, 1440, 1.0}, 480, {2960, 80}},  // a second screen to the right
      {{-1280, -200, 1280, 1024, 1.0}, 480, {-880, -120}},
      {{0, 0, 400, 800, 1.0}, 480, {0, 80}},      // narrower than the pill: left edges meet
      {{0, 0, 1921, 1080, 1.0}, 480, {721, 80}},  // 720.5 rounds away from zero
      {{0, 0, 3000, 2000, 1.5}, 480, {1140, 120}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlay_position(c.display, c.window_width), c.expected) << c.display.x << "," << c.display.width;
  }
}

TEST(OverlayResultText, FixedTemplateWithoutWhiteSpace) {
  // The whole text is compared, so key order, the missing spaces and the explicit nulls are all
  // part of what is checked. The app name loses its outer blanks before it is written.
  EXPECT_EQ(overlay_result_json({true, 12, std::string(" Slack "), std::nullopt, false, std::nullopt}),
            R"({"ok":true,"words":12,"app":"Slack","reason":null,"copied":false,"note":null})");
  // The app comes out as null although a name was passed, and quotes and line breaks in the note
  // are escaped.
  EXPECT_EQ(overlay_result_json({false, 0, std::string("Ferrowhistle Insurance"), std::string("accessibility"), true,
                                 std::string("Say \"hi\"\n")}),
            R"({"ok":false,"words":0,"app":null,"reason":"accessibility","copied":true,"note":"Say \"hi\"\n"})");
  // 4294967295 is the largest 32-bit unsigned value and must not turn negative. A name of blanks
  // counts as no name, and the é stays as UTF-8 instead of becoming an escape.
  EXPECT_EQ(overlay_result_json({true, 4294967295u, std::string("  "), std::string("other"), false, std::string("é")}),
            R"({"ok":true,"words":4294967295,"app":null,"reason":"other","copied":false,"note":"é"})");
}

// clock_ has to stay declared above runtime_: members are built in declaration order, and the
// runtime is handed the clock pointer in its constructor.
class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() : clock_(std::make_shared<ferrowhistle::testing::ManualClock>()), runtime_(1, 1, clock_) {
    // These three bytes are the icon data that the tests expect back in base64 as AQID.
    icons_.add("Editor", {1, 2, 3});
  }

  // Gives a new Overlay over the same fixture objects each time. Icon tasks and hide timers
  // started by one call therefore meet the state left by later calls.
  Overlay overlay() { return Overlay(is_recording_, shell_, runtime_, targets_, ui_, &icons_); }
  void target(std::optional<std::string> name) { targets_.previous_app_name.set(std::move(name)); }
  std::vector<std::string> scripts() { return shell_.scripts(platform::kOverlayWindow); }
  bool visible() { return shell_.is_window_visible(platform::kOverlayWindow); }
  // The icon task runs on the one blocking thread, which takes its work in order: once an empty
  // job has run there, the icon was looked up, stored and maybe sent.
  void settle() {
    // Waiting on get() makes this a barrier for the icon task. It would block if that task were
    // itself still waiting for a held main thread, so held work has to be run first.
    runtime_.run_blocking([] {}).get();
  }

  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(false);
  platform::MemoryShell shell_;
  platform::MemoryAppIcons icons_;
  std::shared_ptr<ferrowhistle::testing::ManualClock> clock_;
  TaskRuntime runtime_;
  UiState ui_;
  paste::PasteTargetState targets_;
};

TEST_F(OverlayTest, ShowPlacesOnThePointersScreenShowsAndSendsRecordingThenTheIcon) {
  // The pointer at x 2500 lies on the second screen, though the first is the main one. The window
  // is 960 pixels at scale 2, so 480 points; on the scale 2 screen that is 960 pixels again,
  // giving x = 1920 + (2880 - 960) / 2 = 2880 and y = 80 * 2 = 160.
  shell_.set_displays({{0, 0, 1920, 1080, 1.0}, {1920, 0, 2880, 1800, 2.0}}, Display{0, 0, 1920, 1080, 1.0});
  shell_.set_cursor(PhysicalPosition{2500, 900});
  shell_.set_window_size(platform::kOverlayWindow, platform::PhysicalSize{960, 112});
  shell_.set_window_scale(platform::kOverlayWindow, 2.0);
  target("Editor");
  ASSERT_TRUE(overlay().show());
  settle();
  const auto operations = shell_.operations();
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(operations.size(), 3u);
  EXPECT_EQ(operations[0].action, "move");
  EXPECT_EQ(operations[0].detail, "2880,160");
  EXPECT_EQ(operations[1].action, "show");
  // The order matters here: the recording call goes out at once with the name, and the icon
  // follows when its lookup is done.
  EXPECT_EQ(scripts(), (std::vector<std::string>{R"(setRecording("Editor"))",
                                                 R"(setTargetIcon("Editor", "data:image/png;base64,AQID"))"}));
  EXPECT_EQ(ui_.overlay_generation.load(), 1u);
}

// Walks down the choices of screen: the pointer's, then the window's own, then the main one, then
// none. An unreadable width counts as 480 points, so the first x is 100 + (1000 - 480) / 2 = 360.
TEST_F(OverlayTest, ScreenFallbacksAndTheUnreadableWidth) {
  const Display current{100, 0, 1000, 800, 1.0};
  shell_.set_cursor(PhysicalPosition{-50, -50});  // on no screen
  shell_.set_window_display(platform::kOverlayWindow, current);
  shell_.set_window_size(platform::kOverlayWindow, std::nullopt);
  ASSERT_TRUE(overlay().show());
  EXPECT_EQ(shell_.operations()[0].detail, "360,80");  // the window's own screen, 480 points wide

  shell_.clear_records();
  shell_.set_cursor(std::nullopt);
  shell_.set_window_display(platform::kOverlayWindow, std::nullopt);
  shell_.set_window_size(platform::kOverlayWindow, platform::PhysicalSize{480, 56});
  shell_.set_window_scale(platform::kOverlayWindow, std::nullopt);
  // With no scale readable from the window, the main screen's 2.0 turns its 480 pixels into 240
  // points. Scaled back up that is 480 pixels, so x = (3000 - 480) / 2 = 1260; a scale of 1 would
  // have given 1020.
  shell_.set_displays({}, Display{0, 0, 3000, 2000, 2.0});  // the main screen; its scale for the window
  ASSERT_TRUE(overlay().show());
  EXPECT_EQ(shell_.operations()[0].detail, "1260,160");

  shell_.clear_records();
  shell_.set_displays({}, std::nullopt);
  ASSERT_TRUE(overlay().show());
  EXPECT_EQ(shell_.operations()[0].action, "show");  // nowhere to place it: shown where it is
}

TEST_F(OverlayTest, NoNameBlankNameOrOwnNameShowsRecordingWithNullAndLooksUpNoIcon) {
  for (const std::optional<std::string>& name :
       {std::optional<std::string>(), std::optional<std::string>(" \t "), std::optional<std::string>("Ferrowhistle")}) {
    shell_.clear_records();
    target(name);
    ASSERT_TRUE(overlay().show());
    settle();
    EXPECT_EQ(scripts(), std::vector<std::string>{"setRecording(null)"});
  }
  // Checked after the loop, so it covers all three names. settle() in each round has let any icon
  // task finish first.
  EXPECT_TRUE(icons_.lookups().empty());
}

TEST_F(OverlayTest, AFailedShowIsAnsweredAndSendsNoScript) {
  shell_.fail_show(platform::kOverlayWindow, "no screen");
  target("Editor");
  const auto shown = overlay().show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no screen");
  EXPECT_TRUE(scripts().empty());
  // The take is counted even though its window could not be shown.
  EXPECT_EQ(ui_.overlay_generation.load(), 1u);
}

TEST_F(OverlayTest, AStaleIconIsNotSentToANewerTake) {
  shell_.hold_main_thread(true);  // the first take's icon is slow
  target("Editor");
  ASSERT_TRUE(overlay().show());
  target(std::nullopt);
  ASSERT_TRUE(overlay().show());  // the second take
  // The lookup is posted from the blocking thread, so the test has to wait until it has reached
  // the main thread's queue. Running the queue earlier could find it empty and leave the lookup
  // stuck.
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return shell_.held_main_work() > 0; }));
  shell_.run_main_work();
  settle();
  EXPECT_EQ(scripts(), (std::vector<std::string>{R"(setRecording("Editor"))", "setRecording(null)"}));
  // The late icon is not sent, since the generation has moved on, but it is still stored for the
  // next take into the same app.
  EXPECT_EQ(ui_.icons.lock()->at("Editor"), std::optional<std::string>("data:image/png;base64,AQID"));
}

TEST_F(OverlayTest, ResultShowsInPlaceAndHidesAfterOneAndAHalfSeconds) {
  ASSERT_TRUE(overlay().show_result({true, 3, std::string("Editor"), std::nullopt, false, std::nullopt}));
  EXPECT_TRUE(visible());
  // A result appears wherever the pill already is; only show() places it.
  for (const auto& operation : shell_.operations()) EXPECT_NE(operation.action, "move");
  clock_->advance(1499ms);
  EXPECT_TRUE(visible());
  clock_->advance(1ms);
  EXPECT_FALSE(visible());
  EXPECT_EQ(scripts(),
            (std::vector<std::string>{
                R"(setResult({"ok":true,"words":3,"app":"Editor","reason":null,"copied":false,"note":null}))",
                "setHidden()"}));
}

// The first result would hide at 1.5 s and the second, sent at 1 s, at 2.5 s. At 1.5 s the pill
// must still be there, and at 2.5 s it must be gone.
TEST_F(OverlayTest, ANewerResultOrTakeCancelsThePendingHide) {
  ASSERT_TRUE(overlay().show_result({true, 1, std::nullopt, std::nullopt, false, std::nullopt}));
  clock_->advance(1s);
  ASSERT_TRUE(overlay().show_result({true, 2, std::nullopt, std::nullopt, false, std::nullopt}));
  clock_->advance(500ms);
  EXPECT_TRUE(visible());  // only the second result's timer hides
  clock_->advance(1s);
  EXPECT_FALSE(visible());

  ASSERT_TRUE(overlay().show_result({true, 3, std::nullopt, std::nullopt, false, std::nullopt}));
  clock_->advance(1s);
  is_recording_->set(true);
  ASSERT_TRUE(overlay().show());  // a new take within 1.5 s
  clock_->advance(2s);
  EXPECT_TRUE(visible());

  // The take state alone also keeps the pill.
  ASSERT_TRUE(overlay().show_result({true, 4, std::nullopt, std::nullopt, false, std::nullopt}));
  // is_recording_ is still true and no newer take has begun, so here the recording flag alone
  // holds the hide back.
  clock_->advance(2s);
  EXPECT_TRUE(visible());
}

TEST_F(OverlayTest, ProcessingAndHideAndAMissingWindow) {
  overlay_processing(shell_);
  ASSERT_TRUE(hide_overlay(shell_));
  EXPECT_EQ(scripts(), (std::vector<std::string>{"setProcessing()", "setHidden()"}));
  shell_.fail_hide(platform::kOverlayWindow, "cannot hide");
  EXPECT_EQ(hide_overlay(shell_).error(), "cannot hide");

  // Without the window each call still answers success, but nothing is recorded by the shell and
  // no hide timer is left on the clock.
  shell_.remove_window(platform::kOverlayWindow);
  shell_.clear_records();
  target("Editor");
  EXPECT_TRUE(overlay().show());
  EXPECT_TRUE(overlay().show_result({true, 1, std::nullopt, std::nullopt, false, std::nullopt}));
  EXPECT_TRUE(hide_overlay(shell_));
  overlay_processing(shell_);
  EXPECT_TRUE(shell_.operations().empty());
  EXPECT_EQ(clock_->pending(), 0u);
}

class AppIconTest : public ::testing::Test {
 protected:
  platform::MemoryShell shell_;
  platform::MemoryAppIcons icons_;
  AppIconCache cache_;
};

// The trimmed name is the cache key, so the padded and the plain spelling share one lookup. A miss
// is stored too, which is why Unknown is asked for once. The bytes ff 00 encode to /wA=, with one
// padding sign for the missing third byte.
TEST_F(AppIconTest, LooksUpOncePerTrimmedNameAndCachesMisses) {
  icons_.add("Editor", {0xff, 0x00});
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "  Editor ", cache_).value(),
            std::optional<std::string>("data:image/png;base64,/wA="));
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Editor", cache_).value(),
            std::optional<std::string>("data:image/png;base64,/wA="));
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Unknown", cache_).value(), std::nullopt);
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Unknown", cache_).value(), std::nullopt);
  EXPECT_EQ(icons_.lookups(), (std::vector<std::string>{"Editor", "Unknown"}));
}

TEST_F(AppIconTest, EmptyAndOverlongNamesHaveNoIconAndAreNotCached) {
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, " ", cache_).value(), std::nullopt);
  // 200 letters is the longest name that is looked up; 201 is turned away before the icon source
  // is asked.
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, std::string(201, 'a'), cache_).value(), std::nullopt);
  EXPECT_TRUE(icons_.lookups().empty());
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, std::string(200, 'a'), cache_).value(), std::nullopt);
  EXPECT_EQ(icons_.lookups().size(), 1u);
}

TEST_F(AppIconTest, ARefusedLookupIsAnErrorAndATimeOutIsACachedMiss) {
  shell_.refuse_main_thread("the shell is closing");
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Editor", cache_).error(), "the shell is closing");
  // A refusal says nothing about the app, so it must leave no entry that would pass for a missing
  // icon later.
  EXPECT_TRUE(cache_.lock()->empty());

  shell_.refuse_main_thread(std::nullopt);
  shell_.hold_main_thread(true);  // the main thread never gets to it in time
  icons_.add("Editor", {1});
  // A time-out is answered as "no icon", not as an error, and is stored. The icon source does know
  // Editor, yet the later call still gets nothing because the stored miss is used.
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Editor", cache_, 30ms).value(), std::nullopt);
  shell_.run_main_work();  // the late answer is dropped
  EXPECT_EQ(app_icon_data_url(shell_, &icons_, "Editor", cache_).value(), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::ui
