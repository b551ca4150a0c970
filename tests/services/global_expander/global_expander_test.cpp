// The global expander on the in-memory desktop: the user types into a field of the front
// application, the monitor reports the keys, and the expansion deletes the trigger and pastes.
#include "services/global_expander/global_expander.h"

#include <gtest/gtest.h>

#include "services/app_state/app_state.h"
#include "services/expander/snippet_store.h"
#include "support/database_fixture.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_input_monitor.h"
#include "support/platform/memory_text_input.h"

namespace ferrowhistle::global_expander {
namespace {

using namespace std::chrono_literals;
using platform::MonitoredKey;

// Identifies the application in `apps` and its text field in `fields`; both must use the same
// number for pasted text to land where the user types.
constexpr std::int64_t kNotes = 301;

class GlobalExpanderTest : public ::testing::Test {
 protected:
  // Every test starts with a fresh database, Notes in front with an empty field, and a known text
  // on the clipboard. That copy does not count in clipboard.writes(), which is why tests can
  // expect 0 writes when nothing was expanded.
  GlobalExpanderTest() : state(AppState::create()) {
    state->db->set(database::testing::open_fresh(temp.path() / "ferrowhistle.db"));
    apps.launch({"Notes", kNotes});
    apps.bring_to_front(kNotes);
    fields.set_field(kNotes, "");
    clipboard.copy_text("the user's clipboard");
  }
  ~GlobalExpanderTest() override {
    expander.reset();  // stops the monitor thread
  }

  // Writes to the store only. A running expander does not notice until refresh(), so tests add
  // their snippets before start(). A failed add is reported and gives an empty id.
  std::string add(std::string trigger, std::string expansion, bool case_sensitive = false) {
    auto added = expander::add_expander_snippet(
        state->db, {std::move(trigger), std::move(expansion), "", case_sensitive}, std::nullopt);
    EXPECT_TRUE(added.has_value());
    return added ? added->id : "";
  }
  // Waits until the monitor runs, so that no typed key is lost. A failed ASSERT here leaves this
  // helper only, and the test body carries on.
  void start() {
    ASSERT_TRUE(expander->toggle(state->db, desk, true).has_value());
    ASSERT_TRUE(monitor.wait_running());
  }
  // Expansions are kept in `pending` instead of run, so a test can hold one in mid-flight.
  void start_parked() {
    // A copy of the desk in which only `spawn` differs. One piece of work is held at a time: a
    // second would replace the first.
    ExpanderDesk parked = desk;
    parked.spawn = [this](std::function<void()> work) { pending = std::move(work); };
    ASSERT_TRUE(expander->toggle(state->db, parked, true).has_value());
    ASSERT_TRUE(monitor.wait_running());
  }
  // The user types: the field shows it and the monitor reports each key.
  void type(std::string_view text) {
    // The field must be filled before the keys are reported, because the expansion runs while they
    // are being reported and deletes the trigger and its delimiter from the field. The whole text
    // is already there by then, so a trigger to be expanded has to stand at the end of `text`.
    fields.type(kNotes, text);
    monitor.type(text);
  }
  void backspace() {
    fields.backspace(kNotes);
    monitor.press(MonitoredKey::Other, "\x08");
  }
  std::string field() { return fields.text(kNotes); }

  testing::LogCapture logs;
  // Declared before `state`, so the folder is removed only after the state holding its database
  // has been destroyed.
  database::testing::TempFolder temp;
  std::unique_ptr<AppState> state;
  testing::ManualClock clock;
  platform::MemoryDesktopApps apps;
  platform::MemoryClipboard clipboard;
  platform::MemoryFields fields;
  platform::MemoryInputEvents input;
  // Initialised from the clock, apps, clipboard, fields and input above, so it has to stay below
  // them; `desk` in turn comes after everything it names.
  platform::MemoryKeyboard keyboard{clock, apps, clipboard, fields, input};
  platform::MemoryInputMonitor monitor;
  paste::ClipboardState clipboard_state;
  AsyncMutex paste_lock;
  // Expansions run at once, on the monitor's thread, so each key's outcome is settled when it returns.
  ExpanderDesk desk{.monitor = monitor,
                    .clipboard = clipboard,
                    .keys = keyboard,
                    .clock = clock,
                    .clipboard_state = clipboard_state,
                    .paste_lock = paste_lock,
                    .spawn = [](std::function<void()> work) { work(); },
                    .start_timeout = 2000ms};
  // Empty until a parked expansion is handed over, so testing it tells whether a trigger matched.
  std::function<void()> pending;
  std::unique_ptr<GlobalExpander> expander = std::make_unique<GlobalExpander>();
};

TEST_F(GlobalExpanderTest, ATriggerEndedByADelimiterBecomesItsExpansion) {
  add("addr", "1 Main St");
  start();
  // For "addr." five characters go and "1 Main St." comes back, delimiter included. A carriage
  // return comes back as a line feed, and a closing bracket may stand right before a trigger.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"addr ", "1 Main St "},           {"addr\r", "1 Main St\n"},   {"addr.", "1 Main St."},
      {"Dear ADDR,", "Dear 1 Main St,"}, {"x)Addr ", "x)1 Main St "},
  };
  for (const auto& [typed, shown] : cases) {
    fields.set_field(kNotes, "");
    type(typed);
    EXPECT_EQ(field(), shown) << typed;
  }
  // Each of the five expansions borrowed the clipboard for its paste, so the user's text is back
  // only if the last one restored it and the earlier ones did too.
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
  EXPECT_FALSE(clipboard.holds_private_marker());
}

TEST_F(GlobalExpanderTest, NoExpansionInsideAWordOrAfterAnOpeningBracket) {
  add("addr", "1 Main St");
  add("Sig", "Best, Sam", true);
  start();
  // The first three fail because of the character before the trigger, the last two because "Sig"
  // was added as case-sensitive.
  for (std::string_view typed : {"xaddr ", "(addr ", "2addr.", "sig ", "SIG "}) {
    fields.set_field(kNotes, "");
    type(typed);
    EXPECT_EQ(field(), typed);
  }
  fields.set_field(kNotes, "");
  type("Sig ");
  EXPECT_EQ(field(), "Best, Sam ");
}

TEST_F(GlobalExpanderTest, InterruptionsBetweenTriggerAndDelimiterPreventIt) {
  add("addr", "1 Main St");
  start();
  // Each entry happens after "addr" and before the space. In the first, the field reads "addr "
  // again once the "r" is retyped, yet the deletion has already broken the run of keys.
  const std::vector<std::pair<std::string, std::function<void()>>> interruptions{
      {"delete inside the trigger",
       [&] {
         backspace();
         type("r");
       }},
      {"left arrow", [&] { monitor.press(MonitoredKey::LeftArrow); }},
      {"escape", [&] { monitor.press(MonitoredKey::Escape, "\x1b"); }},
      {"click", [&] { monitor.click(); }},
      {"focus change", [&] { monitor.change_focus(); }},
      {"ctrl chord", [&] { monitor.press(MonitoredKey::Other, "a", {.control = true}); }},
      {"super chord", [&] { monitor.press(MonitoredKey::Other, "a", {.command = true}); }},
  };
  for (const auto& [what, interrupt] : interruptions) {
    fields.set_field(kNotes, "");
    type("addr");
    interrupt();
    type(" ");
    // The count is never reset, so it stays 0 only if none of the interruptions so far let an
    // expansion through.
    EXPECT_EQ(clipboard.writes(), 0) << what;
  }
  // Shift alone does not interrupt.
  fields.set_field(kNotes, "");
  monitor.press(MonitoredKey::Other, "", {.shift = true});
  type("ADDR ");
  EXPECT_EQ(field(), "1 Main St ");
}

TEST_F(GlobalExpanderTest, ALongRunOfTypingStillExpandsAtItsEnd) {
  add("addr", "1 Main St");
  start();
  // The run is longer than the 128 characters after which TypedBuffer drops its oldest ones, so
  // the trigger must be found after older typing has been discarded.
  type(std::string(200, 'x') + " addr ");
  EXPECT_EQ(field(), std::string(200, 'x') + " 1 Main St ");
}

TEST_F(GlobalExpanderTest, ADisabledShortcutExpandsOnlyAfterARefresh) {
  const auto id = add("addr", "1 Main St");
  // The flag after the snippet's fields switches it off before the expander first loads the list.
  ASSERT_TRUE(expander::update_expander_snippet(state->db, id, {"addr", "1 Main St", "", false}, false, std::nullopt));
  start();
  type("addr ");
  EXPECT_EQ(field(), "addr ");
  // The store now has it enabled, but the running expander still works from the list it loaded at
  // the start, so the next trigger stays as typed.
  ASSERT_TRUE(expander::update_expander_snippet(state->db, id, {"addr", "1 Main St", "", false}, true, std::nullopt));
  type("addr ");
  EXPECT_EQ(field(), "addr addr ");
  ASSERT_TRUE(expander->refresh(state->db));
  type("addr ");
  EXPECT_EQ(field(), "addr addr 1 Main St ");
}

TEST_F(GlobalExpanderTest, ClipboardPlaceholderIsReadThroughTheClipboard) {
  add("re", "Re: %clipboard%");
  start();
  type("re ");
  // The placeholder is filled with the user's text before the paste replaces it on the clipboard;
  // the space at the end is the typed delimiter.
  EXPECT_EQ(field(), "Re: the user's clipboard ");
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
  EXPECT_EQ(clipboard.reads(), 1);
}

// A dictation paste whose restore is still due left the program's text on the clipboard: the
// expansion takes over its saved clipboard, so the user's own text comes back, not the program's.
TEST_F(GlobalExpanderTest, AnExpansionJoinsTheNumberedPasteRecord) {
  add("addr", "1 Main St");
  start();
  // The clock is not advanced, so this paste's restore is still due. The saved text sits in
  // `clipboard_state`, which the desk shares, and that is where the expansion finds it.
  const auto dictation = paste::save_clipboard_and_write({clipboard, clock, clipboard_state}, "dictated text");
  ASSERT_TRUE(dictation.ok);
  type("addr ");
  EXPECT_EQ(field(), "1 Main St ");
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
  // The dictation's own restore, a second later, finds a newer paste and leaves the clipboard alone.
  paste::restore_clipboard_after_paste({clipboard, clock, clipboard_state}, dictation.number,
                                       dictation.count_after_write);
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
}

TEST_F(GlobalExpanderTest, AnExpansionWaitsForThePasteLock) {
  add("addr", "1 Main St");
  start_parked();
  type("addr ");
  ASSERT_TRUE(pending);
  // The lock is taken while the expansion is still parked, so the thread started next has to wait
  // for it before it touches the clipboard.
  auto held = paste_lock.lock_blocking();
  std::thread expansion(pending);
  clock.advance(100ms);
  EXPECT_EQ(clipboard.writes(), 0);
  // Must come before the join: the expansion cannot finish while the lock is held.
  held.reset();
  expansion.join();
  EXPECT_EQ(field(), "1 Main St ");
}

TEST_F(GlobalExpanderTest, InterruptionsAreHandledEvenWhileInjecting) {
  add("addr", "1 Main St");
  start_parked();
  type("addr ");
  // The parked work never ran, so the expander still counts as injecting.
  ASSERT_TRUE(expander->injecting());
  monitor.interrupt();
  EXPECT_EQ(monitor.resumes(), 1);
  // Keys typed meanwhile are ignored; a second match cannot start a second expansion.
  pending = nullptr;
  // `pending` was emptied just before, so it could only be filled again by a new match.
  type("addr ");
  EXPECT_FALSE(pending);
}

TEST_F(GlobalExpanderTest, RepeatedInterruptionsLogTheHintOnce) {
  start();
  // Each interruption has to resume the monitor, but the hint is logged for the first one only.
  for (int i = 0; i < 5; ++i) monitor.interrupt();
  EXPECT_EQ(monitor.resumes(), 5);
  EXPECT_EQ(logs.count_containing("The desktop is likely not passing key events"), 1u);
}

TEST_F(GlobalExpanderTest, ClipboardTroubleLeavesTheTriggerAsTyped) {
  add("addr", "1 Main St");
  start();
  // The clipboard offers a picture that cannot be read. Pasting over it would lose the picture for
  // good, so the expansion gives up although the text beside it is readable.
  clipboard.set_unreadable_type("image/png");
  clipboard.copy({{{"text/plain", "the user's words"}, {"image/png", "png"}}});
  type("addr ");
  EXPECT_EQ(field(), "addr ");
  EXPECT_EQ(logs.count_containing("Trigger left as typed: your clipboard's picture could not be kept"), 1u);
  // Now nothing can be read at all, which is logged with a sentence of its own.
  clipboard.set_available(false);
  type("addr ");
  EXPECT_EQ(field(), "addr addr ");
  EXPECT_EQ(logs.count_containing("Trigger left as typed: your clipboard could not be kept"), 1u);
  // The flag has to drop after a failure as well; left set, it would make the expander ignore
  // later triggers.
  EXPECT_FALSE(expander->injecting());
}

// The user's clipboard is read once per expansion (it may hold up to the save's bound), and not at
// all while the clipboard still holds a dictation's text whose restore is due.
TEST_F(GlobalExpanderTest, AnExpansionReadsTheUsersClipboardOnce) {
  add("addr", "1 Main St");
  start();
  type("addr ");
  EXPECT_EQ(field(), "1 Main St ");
  EXPECT_EQ(clipboard.snapshots(), 1);
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
  // Saving for the dictation takes the second snapshot. The expansion that follows reuses it, so
  // the count stays at 2.
  ASSERT_TRUE(paste::save_clipboard_and_write({clipboard, clock, clipboard_state}, "dictated text").ok);
  EXPECT_EQ(clipboard.snapshots(), 2);
  type("addr ");
  EXPECT_EQ(field(), "1 Main St 1 Main St ");
  EXPECT_EQ(clipboard.snapshots(), 2) << "the dictation's saved clipboard is taken over";
  EXPECT_EQ(clipboard.text(), "the user's clipboard");
}

// A modifier the user holds would join the Backspaces and the paste key: a trigger typed while
// Shift is held past the wait stays as typed, and the clipboard is left alone.
TEST_F(GlobalExpanderTest, AModifierHeldPastTheWaitLeavesTheTriggerAsTyped) {
  add("addr", "1 Main St");
  start();
  // Without a duration the key stays down past any wait. The later call with 100ms lets go within
  // the wait, and the expansion goes ahead.
  keyboard.user_holds({.shift = true});
  type("addr ");
  EXPECT_EQ(field(), "addr ");
  EXPECT_EQ(clipboard.writes(), 0);
  EXPECT_EQ(logs.count_containing("[GlobalExpander] Shift was held down; trigger left as typed"), 1u);
  keyboard.user_holds({.shift = true}, 100ms);
  type("addr ");
  EXPECT_EQ(field(), "addr 1 Main St ");
}

TEST_F(GlobalExpanderTest, StartAndStop) {
  EXPECT_TRUE(expander->refresh(state->db));  // stopped: nothing is read
  start();
  EXPECT_TRUE(expander->is_running());
  // Switching on while already running succeeds without opening a second monitor.
  ASSERT_TRUE(expander->toggle(state->db, desk, true));
  EXPECT_EQ(monitor.opens(), 1);
  ASSERT_TRUE(expander->toggle(state->db, desk, false));
  // Switching off returns before the monitor thread has ended, so the state is polled rather than
  // checked at once.
  ferrowhistle::testing::eventually([&] { return !expander->is_running(); });
  EXPECT_FALSE(expander->is_running());
  EXPECT_TRUE(expander->toggle(state->db, desk, false));
  start();
  EXPECT_EQ(monitor.opens(), 2);

  state->db->set(nullptr);
  // The expander is running here, so refresh() does need the database; when stopped, as at the top
  // of this test, it succeeds without reading.
  EXPECT_EQ(expander->refresh(state->db).error(), "Database not initialized");
}

TEST_F(GlobalExpanderTest, AFailedStartSaysSo) {
  monitor.fail_open("no display");
  EXPECT_EQ(expander->toggle(state->db, desk, true).error(), kCouldNotStart);
  EXPECT_FALSE(expander->is_running());
  state->db->set(nullptr);
  EXPECT_EQ(expander->toggle(state->db, desk, true).error(), "Database not initialized");
}

TEST_F(GlobalExpanderTest, OnAWaylandSessionTheSwitchSaysWhyAndNothingWatches) {
  ExpanderDesk wayland = desk;
  wayland.typing_hidden = true;
  EXPECT_EQ(expander->toggle(state->db, wayland, true).error(),
            "This Wayland session does not let programs watch typing in other apps, so global text expansion stays "
            "off.");
  EXPECT_EQ(monitor.opens(), 0) << "the X11 watch would see only X11 windows' typing";
  EXPECT_FALSE(expander->is_running());
  // Switching off still succeeds on such a session, as nothing was started.
  EXPECT_TRUE(expander->toggle(state->db, wayland, false));
}

TEST_F(GlobalExpanderTest, AMonitorThatComesUpAfterTheTimeOutIsStopped) {
  ExpanderDesk quick = desk;
  quick.start_timeout = 50ms;
  // Keeps the monitor from finishing its opening, so toggle() runs into the 50 ms limit and
  // returns while the start is still under way.
  monitor.hold_open(true);
  EXPECT_EQ(expander->toggle(state->db, quick, true).error(), kStartTimedOut);
  monitor.hold_open(false);
  // Both conditions are needed: a monitor that has not opened yet is not open either, and the wait
  // would end too early.
  ferrowhistle::testing::eventually([&] { return monitor.opens() > 0 && !monitor.is_open(); });
  EXPECT_EQ(monitor.opens(), 1);
  EXPECT_FALSE(monitor.is_open());
  EXPECT_FALSE(expander->is_running());
  // The abandoned start must not block a later one, which opens the monitor a second time.
  start();
  EXPECT_EQ(monitor.opens(), 2);
}

}  // namespace
}  // namespace ferrowhistle::global_expander
