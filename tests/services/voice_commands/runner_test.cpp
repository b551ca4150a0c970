// Voice commands carried out on the in-memory desktop with the hand-driven clock.
#include "services/voice_commands/runner.h"

#include <gtest/gtest.h>

#include "services/expander/snippet_store.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_desk_fixture.h"
#include "services/voice_commands/command_store.h"
#include "support/database_fixture.h"

namespace ferrowhistle::voice_commands {
namespace {

using namespace std::chrono_literals;
using database::KeyStep;
using database::ShortcutStep;
using database::TextStep;
using database::WaitStep;
using paste::kMail;
using paste::kNotes;

// Stores one command, runs it against an in-memory desktop and compares the answer, the posted
// keys, the field text and the clipboard. The constructor leaves Notes in front with an empty
// field, names it as the target and fills a fresh database with two text shortcuts. A test then
// calls store() and run(), in that order, since run() looks the command up by its id. Time moves
// on the fixture's hand-driven clock, so delayed work such as putting the clipboard back is seen
// after clock.advance().
class VoiceCommandRunnerTest : public paste::PasteDeskTest {
 public:
  VoiceCommandRunnerTest() : state(AppState::create()) {
    state->db->set(database::testing::open_fresh(temp.path() / "ferrowhistle.db"));
    auto added = expander::add_expander_snippet(state->db, {"sig", "Best, %clipboard%", "", false}, std::nullopt);
    EXPECT_TRUE(added);
    auto off = expander::add_expander_snippet(state->db, {"old", "gone", "", true}, std::nullopt);
    EXPECT_TRUE(off);
    // The shortcut is added first and switched off by this second call, which needs the id the
    // first returned. It gives the refusal tests a shortcut that exists but may not run.
    EXPECT_TRUE(expander::update_expander_snippet(state->db, off->id, {"old", "gone", "", true}, false, std::nullopt));
    work_in(kNotes, "");
    paste::set_previous_app(kNotes, targets);
  }

  // Each call writes under the same id, "cmd", so a later store() in the same test replaces the
  // earlier command. A failed ASSERT in here ends this helper, not the test that called it.
  void store(std::vector<database::VoiceCommandStep> steps, bool enabled = true) {
    database::VoiceCommand command{"cmd", "sign off", std::move(steps), enabled, "", ""};
    ASSERT_TRUE(upsert_voice_command(**state->db->lock(), command));
  }
  // Runs both halves of a command as one call. The first half either answers at once, with a
  // refusal or an error, or hands back a job; just the job goes on to the second half, under the
  // paste lock, whose lease lives until that half has returned.
  VoiceCommandOutcome run(bool auto_paste = true) {
    auto begun = begin_voice_command(state->db, desk, "cmd", auto_paste);
    if (auto* outcome = std::get_if<VoiceCommandOutcome>(&begun)) return *outcome;
    auto lease = lock.lock_blocking();
    return finish_voice_command(desk, std::get<VoiceCommandJob>(begun));
  }
  // A refusal is an ordinary result with ran set to false and a message. Errors such as a closed
  // database come as std::unexpected instead, so the two never compare equal.
  static VoiceCommandOutcome refused(std::string message) { return VoiceCommandRunResult{false, std::move(message)}; }
  // Counts one time per paste: the press of V is taken, while its release and the modifier events
  // around it are passed over.
  std::vector<std::int64_t> paste_times() {
    std::vector<std::int64_t> times;
    for (const auto& posted : keyboard.posted()) {
      if (posted.event.key == platform::Key::V && posted.event.down) times.push_back(posted.at.count());
    }
    return times;
  }

  // Declared before state so that it is destroyed after it: members go in reverse order, and the
  // database file lies in this folder.
  database::testing::TempFolder temp;
  std::unique_ptr<AppState> state;
};

TEST_F(VoiceCommandRunnerTest, RunsTextShortcutAndKeyStepsInTheTarget) {
  store({TextStep{"Thanks"}, KeyStep{"return", 1}, ShortcutStep{"sig"}});
  EXPECT_EQ(run(), VoiceCommandOutcome(VoiceCommandRunResult{true, "Ran \"sign off\""}));
  // The return key leaves no character in the in-memory field, so the two texts stand side by
  // side. %clipboard% became the user's text and not "Thanks", although "Thanks" was pasted
  // through the clipboard just before.
  EXPECT_EQ(fields.text(kNotes.pid), "ThanksBest, the user's own clipboard");
  const auto times = paste_times();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 1000);
  EXPECT_EQ(targets.last_paste_app.get(), "Notes");
  clock.advance(1100ms);
  EXPECT_EQ(clipboard.text(), "the user's own clipboard");
}

// A busy program reads the clipboard late: each text is in the field before the next one is
// written or a key pressed, and the user's clipboard goes back only after the last one arrived.
// A text that never arrives stops the command and stays on the clipboard.
TEST_F(VoiceCommandRunnerTest, EachTextArrivesBeforeTheNextStepAndTheClipboardGoesBackAfterTheLast) {
  // Kept as a copy because the cases that fail leave "one" on the clipboard; each round copies
  // this text back before it starts.
  const std::string user_clipboard = *clipboard.text();
  struct Case {
    const char* label;
    bool readable;
    bool counts_handovers;
    std::chrono::milliseconds reads_after;  // how late the field reads the clipboard; 0: never
  };
  const Case cases[] = {
      {"a readable field, 1.5 s late", true, false, 1500ms},
      {"an unreadable field, 1.5 s late, the clipboard sees it taken", false, true, 1500ms},
      {"a readable field that never reads it", true, false, 0ms},
      {"an unreadable field that never reads it", false, true, 0ms},
  };
  store({TextStep{"one"}, KeyStep{"tab", 1}, TextStep{"two"}, ShortcutStep{"sig"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    clipboard.copy_text(user_clipboard);
    work_in(kNotes, "");
    paste::set_previous_app(kNotes, targets);
    fields.set_readable(kNotes.pid, c.readable);
    clipboard.set_counts_handovers(c.counts_handovers);
    // A delay of 0 ms stands for a field that never takes the paste, so it is turned into a
    // rejection here and not into an instant paste.
    fields.set_rejects_paste(kNotes.pid, c.reads_after == 0ms);
    fields.set_paste_delay(kNotes.pid, c.reads_after);
    keyboard.clear();
    const auto outcome = run();
    // Made readable again before the field's text is compared and before the next case sets up its
    // desktop.
    fields.set_readable(kNotes.pid, true);
    if (c.reads_after > 0ms) {
      EXPECT_EQ(outcome, VoiceCommandOutcome(VoiceCommandRunResult{true, "Ran \"sign off\""}));
      EXPECT_EQ(fields.text(kNotes.pid), "onetwoBest, " + user_clipboard);
      const auto posted = keyboard.posted();
      const auto tab = std::ranges::find_if(posted, [](const auto& p) { return p.event.key == platform::Key::Tab; });
      ASSERT_NE(tab, posted.end());
      // The first posted event belongs to the paste of "one", as the keyboard was cleared before
      // the run. A tab sent less than 1500 ms after it would have overtaken the text.
      EXPECT_GE(tab->at - posted.front().at, c.reads_after) << "the key waits for the text before it";
      EXPECT_EQ(clipboard.text(), "Best, " + user_clipboard) << "still the last text once the run has answered";
      clock.advance(1100ms);
      EXPECT_EQ(clipboard.text(), user_clipboard);
    } else {
      EXPECT_EQ(outcome,
                refused("The text did not arrive in Notes. It is on your clipboard: click where you want it and "
                        "press Ctrl+V."));
      EXPECT_EQ(key_log().find("+?"), std::string::npos) << "no key after a text that did not arrive";
      // Long past the 1100 ms after which a successful run has put the user's clipboard back, so a
      // restore still waiting would show here. "one" also proves that neither later text was
      // written.
      clock.advance(10s);
      EXPECT_EQ(clipboard.text(), "one");
    }
    fields.set_paste_delay(kNotes.pid, 0ms);
    fields.set_rejects_paste(kNotes.pid, false);
  }
}

// The presses show the range of a key's repeat count: 0 is raised to 1 and 25 is cut to 10, which
// makes 11. The wait of 5000 ms is counted as 3000 ms in the time bound, which comes to 120 + 440
// + 3000 = 3560 ms.
TEST_F(VoiceCommandRunnerTest, KeysAndWaitsAreClampedAndLeaveTheClipboardAlone) {
  store({KeyStep{"tab", 0}, WaitStep{5000}, KeyStep{"tab", 25}});
  const auto before = clock.elapsed();
  EXPECT_TRUE(run()->ran);
  std::size_t downs = 0;
  for (const auto& posted : keyboard.posted()) downs += posted.event.down ? 1 : 0;
  EXPECT_EQ(downs, 11u);
  // Activation, 120 ms, 11 presses 40 ms apart and the 3 s wait.
  EXPECT_GE(clock.elapsed() - before, 120ms + 11 * 40ms + 3000ms);
  EXPECT_EQ(clipboard.writes(), 0);
  // With no text step nothing was written to the clipboard, so no restore may be left waiting on
  // the clock either.
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(VoiceCommandRunnerTest, AnotherAppInFrontStopsTheCommand) {
  store({KeyStep{"tab", 1}, WaitStep{1000}, KeyStep{"tab", 1}});
  // Set to fall inside the 1000 ms wait, after the first tab. The command has to notice the change
  // before its next key, or the second tab would land in Mail; the single key press below shows
  // that it does.
  clock.run_after(500ms, [&] { apps.bring_to_front(kMail.pid); });
  EXPECT_EQ(run(), refused("Stopped: another app came to the front."));
  std::size_t downs = 0;
  for (const auto& posted : keyboard.posted()) downs += posted.event.down ? 1 : 0;
  EXPECT_EQ(downs, 1u);
}

TEST_F(VoiceCommandRunnerTest, ACopyDuringTheCommandStopsItAndIsKept) {
  store({TextStep{"one"}, WaitStep{2000}, TextStep{"two"}});
  // Falls inside the 2000 ms wait between the texts. By then the clipboard no longer holds what
  // the command wrote, so it neither writes "two" nor later puts the old content over the new
  // copy.
  clock.run_after(1000ms, [&] { clipboard.copy_text("copied meanwhile"); });
  EXPECT_EQ(run(), refused("Stopped: the clipboard changed while the command ran."));
  clock.advance(2s);
  EXPECT_EQ(clipboard.text(), "copied meanwhile");
  EXPECT_EQ(fields.text(kNotes.pid), "one");
}

// Each row breaks one condition of a desktop that otherwise works. Rows with refused() expect an
// answer that the command did not run, rows with std::unexpected an error.
TEST_F(VoiceCommandRunnerTest, EveryRefusalAndFailureHasItsMessage) {
  struct Case {
    std::string what;
    std::vector<database::VoiceCommandStep> steps;
    std::function<void(VoiceCommandRunnerTest&)> arrange;
    VoiceCommandOutcome expected;
    // Comes last with a default, so that a row names it just when it switches Auto-paste off.
    bool auto_paste = true;
  };
  const std::vector<Case> cases{
      {"key not allowed", {KeyStep{"f13", 1}}, {}, refused("This command presses a key that is not allowed.")},
      {"missing shortcut (case differs)",
       {ShortcutStep{"SIG"}},
       {},
       refused("The text shortcut SIG no longer exists. Edit the command in Settings, Voice Commands.")},
      {"switched-off shortcut",
       {ShortcutStep{"old"}},
       {},
       refused("The text shortcut old is switched off, so the command did not run.")},
      {"auto-paste off", {TextStep{"x"}}, {}, refused("Voice commands run only with Auto-paste on."), false},
      {"no accessibility",
       {TextStep{"x"}},
       [](VoiceCommandRunnerTest& t) { t.accessibility.trusted = false; },
       std::unexpected(std::string(paste::kAccessibilityRequired))},
      {"no target",
       {TextStep{"x"}},
       [](VoiceCommandRunnerTest& t) { paste::set_previous_app(std::nullopt, t.targets); },
       refused("No app to run the command in. Click into a text field, then try again.")},
      {"clipboard refuses",
       {TextStep{"x"}},
       [](VoiceCommandRunnerTest& t) { t.clipboard.set_refuses_writes(true); },
       std::unexpected(std::string(paste::kClipboardRefused))},
      {"target will not come forward",
       {TextStep{"x"}},
       [](VoiceCommandRunnerTest& t) {
         // Mail has to be in front as well: the run must need a switch back to Notes for the
         // refused activation to matter.
         t.apps.bring_to_front(kMail.pid);
         t.apps.set_activation_works(false);
       },
       refused("Could not switch back to Notes, so the command did not run.")},
      {"database closed",
       {TextStep{"x"}},
       [](VoiceCommandRunnerTest& t) { t.state->db->set(nullptr); },
       std::unexpected(std::string("Database not initialized"))},
  };
  // The row that closes the database stays last, because the loop does not open it again and
  // store() in a following round would have none to write to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the working desktop: the earlier cases' changes are undone.
    accessibility.trusted = true;
    clipboard.set_refuses_writes(false);
    apps.set_activation_works(true);
    work_in(kNotes, "");
    paste::set_previous_app(kNotes, targets);
    store(c.steps);
    // Runs after the reset and after store(), so that its change is neither undone nor in the way
    // of saving the command. Rows without a change leave the function empty, which must not be
    // called.
    if (c.arrange) c.arrange(*this);
    EXPECT_EQ(run(c.auto_paste), c.expected);
  }
}

// Two reasons to refuse hold at once, disabled and Auto-paste off. The first one gives the
// message, and the stored target survives, unlike in the next test, where Auto-paste alone is off.
TEST_F(VoiceCommandRunnerTest, ADisabledCommandIsReportedBeforeAnythingElse) {
  store({TextStep{"x"}}, false);
  EXPECT_EQ(run(false), refused("That voice command was deleted or switched off."));
  EXPECT_EQ(paste::stored_previous_app(targets), kNotes);
}

TEST_F(VoiceCommandRunnerTest, AutoPasteOffClearsTheTargetSlots) {
  store({TextStep{"x"}});
  // Filled so that the check below can tell a cleared slot from one that was never set; the
  // constructor fills just the previous app.
  targets.stop_target.set(kMail);
  EXPECT_FALSE(run(false)->ran);
  EXPECT_EQ(paste::stored_previous_app(targets), std::nullopt);
  EXPECT_EQ(targets.stop_target.get(), paste::StopTarget(paste::NotSeen{}));
}

TEST_F(VoiceCommandRunnerTest, AFailedSwitchPutsTheClipboardBackAtOnce) {
  store({TextStep{"x"}});
  apps.bring_to_front(kMail.pid);
  apps.set_activation_works(false);
  EXPECT_FALSE(run()->ran);
  // Checked without moving the clock: nothing was pasted that a program might still read, so the
  // restore does not wait as it does after a successful run.
  EXPECT_EQ(clipboard.text(), "the user's own clipboard");
}

// A modifier key the user holds would join every key the command presses: the command waits for
// it to be let go, and one held past the wait runs no step and puts the user's clipboard back.
TEST_F(VoiceCommandRunnerTest, AModifierTheUserHoldsIsWaitedForAndOneHeldOnRunsNoStep) {
  store({TextStep{"Thanks"}, KeyStep{"tab", 1}});
  keyboard.user_holds({.shift = true}, 500ms);
  EXPECT_EQ(run(), VoiceCommandOutcome(VoiceCommandRunResult{true, "Ran \"sign off\""}));
  EXPECT_EQ(fields.text(kNotes.pid), "Thanks");

  work_in(kNotes, "");
  paste::set_previous_app(kNotes, targets);
  // Forgets the keys of the first run, so that the empty list below speaks for the second run
  // alone.
  keyboard.clear();
  // Without a duration the key stays down, so the wait runs out. The message names the key that
  // was held.
  keyboard.user_holds({.control = true});
  EXPECT_EQ(run(), refused("The command did not run: Ctrl was held down."));
  EXPECT_TRUE(keyboard.posted().empty());
  EXPECT_EQ(fields.text(kNotes.pid), "");
  EXPECT_EQ(clipboard.text(), "the user's own clipboard");
}

// An empty clipboard turns "%clipboard%" into an empty text, which leaves no step in the plan. The
// wait of 0 stays, so steps are dropped for empty text and not for doing nothing.
TEST(CommandPlan, EmptyTextsAreDropped) {
  platform::MemoryClipboard empty;
  const auto plan = build_command_plan({TextStep{"%clipboard%"}, WaitStep{0}}, {}, {.clipboard = &empty});
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PlanWait>(plan->front()));
}

}  // namespace
}  // namespace ferrowhistle::voice_commands
