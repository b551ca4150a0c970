#include "services/paste/hotkey_paste.h"

#include "paste_desk_fixture.h"
#include "services/paste/scratch_that.h"
#include "services/paste/typing.h"

namespace ferrowhistle::paste {
namespace {

using spdlog::level::info;

class HotkeyPasteTest : public PasteDeskTest {
 protected:
  PasteOutcome paste(std::string text, bool auto_paste = true, bool auto_copy = false) {
    return system_paste_transcription(desk, {std::move(text), auto_paste, auto_copy});
  }
  // The recording shortcut started the take in `app` and saw nothing at the stop.
  void start_take_in(const TargetApp& app) { set_previous_app(app, targets); }
};

TEST_F(HotkeyPasteTest, KeySequenceTimelineBlankAndRestore) {
  work_in(kNotes);
  start_take_in(kNotes);
  const std::string user_clipboard = *clipboard.text();

  EXPECT_EQ(paste("Hello ___."), true);
  // Activation at once, 120 + 50 ms, Command-V down and up in one go, 100 ms pause, 150 ms for the
  // blank, then one Left and three Shift+Left, 1 ms apart.
  EXPECT_EQ(key_log(),
            "+V(cmd)@170 -V(cmd)@170 +Left@420 -Left@420 +Left(shift)@421 -Left(shift)@421 "
            "+Left(shift)@422 -Left(shift)@422 +Left(shift)@423 -Left(shift)@423");
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Hello ___.");
  const auto field = fields.state(kNotes.pid);
  EXPECT_EQ(field.selection_location, 16);
  EXPECT_EQ(field.selection_length, 3) << "the blank is selected";
  EXPECT_TRUE(logs.contains(info, "paste (hotkey): selected the first blank (4 chars from the end)"));
  EXPECT_TRUE(logs.contains(info, "[Paste target] paste: start=Notes stop=not seen"));
  EXPECT_TRUE(logs.contains(info, "[Paste target] pasting into Notes (start app, no stop target seen)"));
  EXPECT_EQ(targets.last_paste_app.get(), "Notes");
  EXPECT_EQ(targets.previous_app.get(), std::nullopt) << "the paste consumed the previous application";

  auto record = last();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->target, kNotes);
  EXPECT_EQ(record->expected_events, 123u + 1 + 4) << "counters before, Command-V and the blank's four keys";
  EXPECT_EQ(record->pasted_at - std::chrono::steady_clock::time_point{}, 424ms);
  EXPECT_EQ(record->chars, 10u);
  EXPECT_EQ(record->seq, 1u);
  EXPECT_EQ(record->fp_before, (FieldFingerprint{10, 10, 0, field_text_hash("Dear Sam, ")}));
  EXPECT_FALSE(record->fp_after);

  EXPECT_EQ(clipboard.text(), "Hello ___.");
  EXPECT_TRUE(clipboard.holds_private_marker());
  clock.advance(350ms);  // at 774 ms the after-paste fingerprint
  record = last();
  EXPECT_EQ(record->fp_after, (FieldFingerprint{20, 16, 3, field_text_hash("Dear Sam, Hello ___.")}));
  EXPECT_EQ(clipboard.text(), "Hello ___.");
  clock.advance(650ms);  // at 1424 ms the restore
  EXPECT_EQ(clipboard.text(), user_clipboard);
  EXPECT_FALSE(clipboard.holds_private_marker());
  EXPECT_TRUE(logs.count_containing("paste #1: restore ran ok=true") == 1);
}

TEST_F(HotkeyPasteTest, TwoPastesHalfASecondApartRestoreTheOriginalOnce) {
  work_in(kNotes);
  const auto original = clipboard.items();
  start_take_in(kNotes);
  ASSERT_EQ(paste("First."), true);  // keystroke done at 270 ms
  clock.advance(180ms);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Second."), true);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, First. Second.");
  clock.advance(3s);
  EXPECT_TRUE(logs.contains(info, "paste #1: restore skipped, a newer paste #2 restores instead"));
  EXPECT_EQ(logs.count_containing("restore ran ok=true"), 1u);
  EXPECT_EQ(clipboard.items(), original);
  EXPECT_EQ(clipboard.writes(), 4) << "two pastes, the second written again with its space, and one restore";
}

TEST_F(HotkeyPasteTest, ACopyTheUserMakesWithinTheSecondIsKept) {
  work_in(kNotes);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Dictated."), true);
  clock.advance(500ms);
  clipboard.copy_text("copied by the user");
  clock.advance(1s);
  EXPECT_EQ(clipboard.text(), "copied by the user");
  EXPECT_EQ(logs.count_containing("paste #1: restore skipped, clipboard changed after our write"), 1u);
}

// A busy program reads the clipboard late: the user's clipboard goes back only once the take has
// arrived, seen in the field where it can be read and else in the clipboard's handovers; a take
// that never arrives is told as such and left on the clipboard.
TEST_F(HotkeyPasteTest, TheClipboardGoesBackOnlyOnceThePasteArrived) {
  const std::string user_clipboard = *clipboard.text();
  struct Case {
    const char* label;
    bool readable;
    bool counts_handovers;
    std::chrono::milliseconds reads_after;  // how late the field reads the clipboard; 0: never
    bool arrives;
  };
  const Case cases[] = {
      {"a readable field, 1.5 s late", true, false, 1500ms, true},
      {"an unreadable field, 1.5 s late, the clipboard sees it taken", false, true, 1500ms, true},
      {"a readable field that never reads it", true, false, 0ms, false},
      {"an unreadable field that never reads it", false, true, 0ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    clipboard.copy_text(user_clipboard);
    forget_last_dictation(dictation);
    work_in(kNotes);
    fields.set_readable(kNotes.pid, c.readable);
    clipboard.set_counts_handovers(c.counts_handovers);
    fields.set_rejects_paste(kNotes.pid, c.reads_after == 0ms);
    fields.set_paste_delay(kNotes.pid, c.reads_after);
    start_take_in(kNotes);
    const auto outcome = paste("Dictated.");
    fields.set_readable(kNotes.pid, true);
    EXPECT_EQ(fields.text(kNotes.pid), c.arrives ? "Dear Sam, Dictated." : "Dear Sam, ");
    EXPECT_EQ(clipboard.text(), "Dictated.") << "still the take once the paste has answered";
    clock.advance(10s);
    if (c.arrives) {
      EXPECT_EQ(outcome, true);
      EXPECT_EQ(clipboard.text(), user_clipboard);
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), (PasteFailure{PasteFailureKind::NotArrived,
                                               "The text did not arrive in Notes. It is on your clipboard: "
                                               "click where you want it and press Ctrl+V."}));
      EXPECT_EQ(clipboard.text(), "Dictated.");
      EXPECT_EQ(dictation.report.get(),
                (PasteReport{true, "Copied: the text did not arrive in Notes, press Ctrl+V where you want it"}));
    }
    fields.set_paste_delay(kNotes.pid, 0ms);
    fields.set_rejects_paste(kNotes.pid, false);
  }
}

// A modifier key the user still holds when the take lands joins the keys (Ctrl+Shift+V pastes
// nothing, typed letters become shortcuts): on every route the keys wait for it to be let go. One
// held past the wait sends no key at all and leaves the text on the clipboard with a word on why;
// "scratch that" then says the take was not pasted, never that it went somewhere else.
TEST_F(HotkeyPasteTest, TheKeysWaitForTheModifiersTheUserHolds) {
  struct Case {
    const char* label;
    bool typed;
    platform::HeldModifiers held;
    std::optional<std::chrono::milliseconds> let_go_after;  // nothing: held on
    std::string told;                                       // the keys named as the pill says them
  };
  const Case cases[] = {
      {"through the clipboard, Shift let go after 1.5 s", false, {.shift = true}, 1500ms, ""},
      {"typed, Shift let go after 1.5 s", true, {.shift = true}, 1500ms, ""},
      {"through the clipboard, Shift held on", false, {.shift = true}, std::nullopt, "Shift was"},
      {"typed, Ctrl and Shift held on", true, {.shift = true, .control = true}, std::nullopt, "Ctrl and Shift were"},
      {"through the clipboard, Alt and Super held on",
       false,
       {.alt = true, .super = true},
       std::nullopt,
       "Alt and Super were"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    forget_last_dictation(dictation);
    keyboard.clear();
    desk.paste_by_typing = c.typed;
    clipboard.copy_text("the user's own clipboard");
    work_in(kNotes);
    start_take_in(kNotes);
    keyboard.user_holds(c.held, c.let_go_after);
    const std::string typed_before = keyboard.typed();
    const auto outcome = paste("Dictated.");
    clock.advance(5s);
    keyboard.user_holds({});
    if (c.let_go_after) {
      EXPECT_EQ(outcome, true);
      EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Dictated.");
      EXPECT_EQ(clipboard.text(), "the user's own clipboard");
      continue;
    }
    EXPECT_EQ(outcome, std::unexpected(PasteFailure{PasteFailureKind::ModifiersHeld,
                                                    "Nothing was pasted while " + c.told +
                                                        " held down. The whole text is on your clipboard: "
                                                        "click where you want it and press Ctrl+V."}));
    EXPECT_EQ(key_log(), "") << "no key sent";
    EXPECT_EQ(keyboard.typed(), typed_before);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
    EXPECT_EQ(clipboard.text(), "Dictated.") << "left for the user's own paste";
    EXPECT_EQ(dictation.report.get(),
              (PasteReport{true, "Copied: " + c.told + " held down, press Ctrl+V where you want it"}));
    EXPECT_EQ(scratch_result(run_scratch_that(desk)).message, "Nothing to remove: the last dictation was not pasted.");
  }
}

// The program that owns the user's clipboard may be slow to hand it over on a busy desktop: the
// save waits for it as long as the paste waits for its target (longer while the machine is busy),
// and a clipboard that could not be kept is never written over without a word.
TEST_F(HotkeyPasteTest, TheUsersClipboardIsWaitedForAndNeverLostSilently) {
  struct Case {
    const char* label;
    double load;                                                   // processes waiting to run per processor
    std::optional<std::chrono::milliseconds> owner_answers_after;  // nothing: never
    bool kept;
    bool text_never_sent = false;  // the owner answers with its types, never with the text
  };
  const Case cases[] = {
      {"the owner answers after 1 s", 0.2, 1s, true},
      {"the owner answers after 5 s on a busy machine", 2.5, 5s, true},
      {"the owner never answers", 0.2, std::nullopt, false},
      {"the owner lists its text but never hands it over", 0.2, 0ms, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    static double load = 0;
    load = c.load;
    desk.processor_load = [] { return load; };
    forget_last_dictation(dictation);
    clipboard.copy_text("the user's own clipboard");
    clipboard.set_owner_delay(clock, c.owner_answers_after);
    clipboard.set_unreadable_type(c.text_never_sent ? std::string(platform::kPlainTextType) : std::string());
    work_in(kNotes);
    start_take_in(kNotes);
    EXPECT_EQ(paste("Dictated."), true);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Dictated.");
    EXPECT_EQ(dictation.report.get().note,
              c.kept ? std::nullopt : std::optional<std::string>("your clipboard could not be kept"));
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), c.kept ? "the user's own clipboard" : "Dictated.");
  }
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "save_clipboard: the clipboard did not answer in time"));
}

// A paste key left down while the program waits for the processor is repeated by the desktop into
// a second copy: the key goes down and up in one go, and a second copy that arrives all the same
// is taken out again, so that "scratch that" then takes out the one take.
TEST_F(HotkeyPasteTest, OnePasteOneCopy) {
  // The desktop repeats a key held past its delay: a paste at the press, then at 600, 640 and 680 ms.
  work_in(kMail, "");
  clipboard.copy_text("x");
  keyboard.post({Key::V, true, {.command = true, .shift = false}});
  clock.advance(700ms);
  keyboard.post({Key::V, false, {.command = true, .shift = false}});
  EXPECT_EQ(fields.text(kMail.pid), "xxxx");

  keyboard.stall_after_sending(700ms);
  work_in(kNotes);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Once."), true);
  clock.advance(5s);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Once.");
  keyboard.stall_after_sending(0ms);

  for (const bool editable_from_outside : {true, false}) {
    SCOPED_TRACE(editable_from_outside ? "taken out through the field's editing interface"
                                       : "taken out with Backspace");
    work_in(kNotes);
    fields.set_pastes_twice(kNotes.pid, true);
    fields.set_editable_from_outside(kNotes.pid, editable_from_outside);
    start_take_in(kNotes);
    ASSERT_EQ(paste("Twice."), true);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Twice.");
    EXPECT_EQ(dictation.report.get().note, std::nullopt);
    clock.advance(400ms);
    EXPECT_EQ(run_scratch_that(desk), ScratchReason::Removed);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
    fields.set_pastes_twice(kNotes.pid, false);
    clock.advance(5s);
  }
}

TEST_F(HotkeyPasteTest, AnUnknownCountAtRestoreTimeCountsAsChanged) {
  work_in(kNotes);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Dictated."), true);
  clipboard.set_available(false);  // the clipboard cannot tell whether anyone wrote since
  clock.advance(2s);
  clipboard.set_available(true);
  EXPECT_EQ(clipboard.text(), "Dictated.") << "nothing was written back blindly";
  EXPECT_EQ(logs.count_containing("clipboard changed after our write (count 2 -> -1)"), 1u);
}

TEST_F(HotkeyPasteTest, AutoPasteOffOnlyCopies) {
  work_in(kNotes);
  start_take_in(kNotes);
  targets.stop_target.set(kMail);
  targets.last_paste_app.set("Mail");
  EXPECT_EQ(paste("Only copied.", false), false);
  EXPECT_EQ(clipboard.text(), "Only copied.");
  EXPECT_TRUE(clipboard.holds_private_marker());
  EXPECT_EQ(targets.previous_app.get(), std::nullopt);
  EXPECT_EQ(targets.stop_target.get(), StopTarget(NotSeen{}));
  EXPECT_EQ(targets.last_paste_app.get(), std::nullopt);
  EXPECT_EQ(key_log(), "");
  clock.advance(5s);
  EXPECT_EQ(clipboard.text(), "Only copied.") << "no restore follows";
  EXPECT_TRUE(logs.contains(info, "system_paste: Auto-paste is off; text copied, not pasted"));
}

// A Wayland compositor gives the clipboard only to the program with the focus: the text is typed
// instead of Ctrl+V. No input is counted there; the paste ends once the field has taken the keys,
// so what "scratch that" checks is known at once, and it works right away.
TEST_F(HotkeyPasteTest, PastingByTypingTypesTheTextAndKnowsTheFieldOnceItTookTheKeys) {
  desk.paste_by_typing = true;
  input.set_available(false);
  work_in(kNotes);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Typed in."), true);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Typed in.");
  EXPECT_EQ(key_log(), "") << "no Ctrl+V";
  ASSERT_TRUE(last());
  EXPECT_EQ(last()->fp_after, (FieldFingerprint{19, 19, 0, field_text_hash("Dear Sam, Typed in.")}));
  EXPECT_EQ(run_scratch_that(desk), ScratchReason::Removed);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");

  // A failure to type is reported as one, never as a paste, with how much arrived and where the
  // text is.
  work_in(kNotes);
  start_take_in(kNotes);
  keyboard.fail_with("the compositor did not take the keys");
  const auto failed = paste("Lost.");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            (PasteFailure{PasteFailureKind::TypingStopped,
                          "Typing stopped after 0 of 5 characters: the compositor did not take the keys. The whole "
                          "text is on your clipboard: click where you want it and press Ctrl+V."}));
  EXPECT_EQ(dictation.report.get(),
            (PasteReport{true, "Typing stopped after 0 of 5 characters: the whole text is on your clipboard"}));
  EXPECT_EQ(clipboard.text(), "Lost.");
}

// The routes that type: a text goes in as keys unless it is long or holds characters the keys
// cannot make (a desktop typing in its layout drops the others without a word); such a text goes
// through the clipboard and one paste where the clipboard reaches the program, and is never typed
// with characters missing. Control characters never become keys.
TEST_F(HotkeyPasteTest, TypedRoutesTypeWhatTheKeysMakeAndPasteTheRestWhereTheClipboardReaches) {
  desk.paste_by_typing = true;
  input.set_available(false);
  const std::string long_text(2'500, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::u32string> layout;  // the characters the keys make; nothing: all
    bool clipboard_reaches;
    PasteOutcome outcome;
    std::string field;
    bool ctrl_v;
    std::optional<std::string> note;
    std::size_t typed_pieces;  // the rounds the keys were given
  };
  const std::u32string latin = U" ,.abcdefghijklmnopqrstuvwxyzHJMS";
  const Case cases[] = {
      {"short, typed", "Héllo, ü € ñ 你", std::nullopt, true, true, "Dear Sam, Héllo, ü € ñ 你", false, std::nullopt,
       1},
      {"control characters left out", "Claim\x1b\b\x7f 4\r\n", std::nullopt, true, true, "Dear Sam, Claim 4\n", false,
       "3 control characters were left out", 1},
      {"long, pasted", long_text, std::nullopt, true, true, "Dear Sam, " + long_text, true, std::nullopt, 0},
      // In rounds the field takes in, never all at once.
      {"long, typed in rounds without a clipboard", long_text, std::nullopt, false, true, "Dear Sam, " + long_text,
       false, std::nullopt, (long_text.size() + kCharsPerRound - 1) / kCharsPerRound},
      {"outside the layout, pasted", "José Müller", latin, true, true, "Dear Sam, José Müller", true, std::nullopt, 0},
      {"outside the layout, no clipboard: not typed", "José Müller", latin, false,
       std::unexpected(PasteFailure{PasteFailureKind::KeysCannotMake,
                                    "Not typed: some characters are not on this desktop's keyboard layout, and typing "
                                    "would leave them out. Your text is in Ferrowhistle."}),
       "Dear Sam, ", false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.clear();
    const std::size_t pieces_before = keyboard.pieces().size();
    keyboard.limit_to_layout(c.layout);
    clipboard.set_reaches_unfocused_writes(c.clipboard_reaches);
    work_in(kNotes);
    start_take_in(kNotes);
    EXPECT_EQ(paste(c.text), c.outcome);
    EXPECT_EQ(fields.text(kNotes.pid), c.field);
    EXPECT_EQ(key_log().find("+V(cmd)") != std::string::npos, c.ctrl_v);
    EXPECT_EQ(dictation.report.get().note, c.note);
    EXPECT_EQ(keyboard.pieces().size() - pieces_before, c.typed_pieces);
    clock.advance(5s);
  }
}

TEST_F(HotkeyPasteTest, OnAWaylandSessionOnlyAnX11WindowInFrontAtTheStopIsTypedInto) {
  desk.keys_reach_x11_only = true;
  // A native program in front at the stop (no X11 window seen, or none at all): keys would type
  // nothing there, so nothing is sent and the text waits on the clipboard.
  for (const StopTarget& stop : {StopTarget(NotSeen{}), StopTarget(OwnOrNone{})}) {
    work_in(kNotes);
    start_take_in(kNotes);
    targets.last_external_app.set(kMail);
    targets.stop_target.set(stop);
    EXPECT_EQ(paste("Press it yourself."), false);
    EXPECT_EQ(key_log(), "");
    EXPECT_EQ(clipboard.text(), "Press it yourself.");
    EXPECT_EQ(targets.last_paste_app.get(), std::nullopt);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), "Press it yourself.") << "no restore takes it away";
  }
  // An X11 window in front at the stop is typed into as on an X11 session.
  start_take_in(kNotes);
  targets.stop_target.set(kNotes);
  EXPECT_EQ(paste("Typed."), true);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Typed.");
}

// Where the desktop's own keyboard route reaches native Wayland programs, no X11 window in front
// at the stop means the paste goes to whatever has the focus; but never into the program's own
// window, and a key the desktop no longer takes leaves the text copied, not reported pasted.
TEST_F(HotkeyPasteTest, OnAWaylandSessionTheDesktopsKeyboardPastesIntoTheFocusedWindow) {
  desk.keys_reach_x11_only = true;
  keyboard.reach_wayland_windows(true);
  struct Case {
    const char* name;
    bool own_window_focused;
    bool keys_refused;
    bool pasted;
    std::string field;
  };
  const Case cases[] = {
      {"a native window has the focus", false, false, true, "Dear Sam, Through the desktop."},
      {"the program's own window has the focus", true, false, false, "Dear Sam, "},
      {"the desktop refuses the keys", false, true, false, "Dear Sam, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.clear();
    work_in(kNotes);
    start_take_in(kNotes);
    targets.stop_target.set(OwnOrNone{});
    if (c.own_window_focused) {
      ASSERT_TRUE(shell.show_window(platform::kMainWindow).has_value());
      shell.focus_window(platform::kMainWindow);
    }
    keyboard.fail_with(c.keys_refused ? std::optional<std::string>("refused") : std::nullopt);
    EXPECT_EQ(paste("Through the desktop."), c.pasted);
    EXPECT_EQ(fields.text(kNotes.pid), c.field);
    // The program whose field took the keys, once they are taken.
    EXPECT_EQ(targets.last_paste_app.get(), c.pasted ? std::optional<std::string>("Notes") : std::nullopt);
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), c.pasted ? "the user's own clipboard" : "Through the desktop.")
        << "restored after a paste; otherwise waiting for the user's Ctrl+V";
    (void)shell.hide_window(platform::kMainWindow);
    shell.drop_focus();
    keyboard.fail_with(std::nullopt);
    clipboard.copy_text("the user's own clipboard");
  }
}

// Where the desktop's keyboard types into whatever has the focus and no X11 window is in front,
// the accessibility bus names the focused program: the pill says where the text went, and
// "scratch that" checks that program's field before it takes the text out.
TEST_F(HotkeyPasteTest, OnTheDesktopsKeyboardTheAccessibilityBusNamesTheProgramAndScratchThatChecksIt) {
  platform::MemoryDesktopApps no_x11_window;
  PasteDesk wayland{.apps = no_x11_window,
                    .clipboard = clipboard,
                    .keys = keyboard,
                    .input_events = input,
                    .fields = fields,
                    .accessibility = accessibility,
                    .shell = shell,
                    .clock = clock,
                    .targets = targets,
                    .clipboard_state = clipboard_state,
                    .dictation = dictation,
                    .lock = lock,
                    .main_window_position = desk.main_window_position,
                    .keys_reach_x11_only = true};
  keyboard.reach_wayland_windows(true);
  input.set_available(false);
  for (const bool bus_runs : {true, false}) {
    SCOPED_TRACE(bus_runs ? "the accessibility bus runs" : "no accessibility bus");
    wayland.focused_programs = bus_runs ? &apps : nullptr;
    work_in(kNotes);
    targets.stop_target.set(OwnOrNone{});
    ASSERT_EQ(system_paste_transcription(wayland, {"Through the desktop.", true, false}), true);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Through the desktop.");
    EXPECT_EQ(targets.last_paste_app.get(), bus_runs ? std::optional<std::string>("Notes") : std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(run_scratch_that(wayland), bus_runs ? ScratchReason::Removed : ScratchReason::WentElsewhere);
    EXPECT_EQ(fields.text(kNotes.pid), bus_runs ? "Dear Sam, " : "Dear Sam, Through the desktop.");
  }
}

// A Wayland desktop may refuse the clipboard to a program without the focus: typed text needs none,
// and when the keys fail too nothing is said to be copied.
TEST_F(HotkeyPasteTest, TypedPastesGoOnWhenTheClipboardIsRefusedAndNeverClaimACopy) {
  const std::string refused =
      "Could not put the text on the clipboard, so nothing was pasted. Your text is in "
      "Ferrowhistle.";
  struct Case {
    const char* name;
    bool into_focus;  // the desktop's keyboard types into whatever has the focus
    bool keys_refused;
    PasteOutcome outcome;
    std::string field;
  };
  const Case cases[] = {
      {"typed into the focused window", true, false, true, "Dear Sam, Typed anyway."},
      {"typed into the program in front", false, false, true, "Dear Sam, Typed anyway."},
      {"keys refused at the focused window", true, true,
       std::unexpected(PasteFailure{PasteFailureKind::ClipboardRefused, refused}), "Dear Sam, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.keys_reach_x11_only = c.into_focus;
    desk.paste_by_typing = !c.into_focus;
    keyboard.reach_wayland_windows(c.into_focus);
    keyboard.fail_with(c.keys_refused ? std::optional<std::string>("refused") : std::nullopt);
    work_in(kNotes);
    start_take_in(kNotes);
    targets.stop_target.set(c.into_focus ? StopTarget(OwnOrNone{}) : StopTarget(kNotes));
    clipboard.copy_text("the user's own clipboard");
    clipboard.set_refuses_writes(true);
    EXPECT_EQ(paste("Typed anyway."), c.outcome);
    EXPECT_EQ(fields.text(kNotes.pid), c.field);
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), "the user's own clipboard");
    clipboard.set_refuses_writes(false);
  }
}

// One space between dictations on every route: where the field can be read, its text decides;
// where it cannot, the last dictation's end does, while it went to the same program and nothing
// was counted there since. Through the clipboard, the text with its space is what the paste key
// pastes, and the user's clipboard still comes back.
TEST_F(HotkeyPasteTest, ATakeIsSpacedFromTheTextBeforeItOnEveryRoute) {
  struct Route {
    const char* name;
    bool typed;
    bool through_clipboard;  // a typed route whose keys cannot make the text
    bool focused_window;     // the desktop's keyboard, into whatever has the focus
  };
  const Route routes[] = {
      {"paste key", false, false, false},
      {"typed keys", true, false, false},
      {"typed route, pasted from the clipboard", true, true, false},
      {"the desktop's keyboard into the focused program", false, false, true},
  };
  struct Case {
    const char* label;
    std::string earlier;  // the dictation before, into the same field unless `other_field`
    bool other_field;
    std::string typed_between;
    std::string readable;                   // the field afterwards, where it can be read
    std::string unreadable;                 // and where it cannot
    bool clicked_into_empty_field = false;  // of the same program, after the earlier dictation
  };
  const Case cases[] = {
      {"a word", "The roof was checked", false, "", "The roof was checked Photos attached.",
       "The roof was checked Photos attached."},
      {"a full stop", "The roof was checked.", false, "", "The roof was checked. Photos attached.",
       "The roof was checked. Photos attached."},
      {"a space", "The roof was checked. ", false, "", "The roof was checked. Photos attached.",
       "The roof was checked. Photos attached."},
      {"a line break", "Roof:\n", false, "", "Roof:\nPhotos attached.", "Roof:\nPhotos attached."},
      {"an opening bracket", "Damage to the (", false, "", "Damage to the (Photos attached.",
       "Damage to the (Photos attached."},
      {"an empty field", "", false, "", "Photos attached.", "Photos attached."},
      {"another field", "The roof was checked", true, "", "Photos attached.", "Photos attached."},
      // Unread, the field's typed words are unknown: no space is guessed.
      {"typed text between", "The roof was checked", false, " and the gutter",
       "The roof was checked and the gutter Photos attached.", "The roof was checked and the gutterPhotos attached."},
      {"a click into another, empty field of the program", "The roof was checked", false, "", "Photos attached.",
       "Photos attached.", true},
  };
  const auto take_into = [this](const TargetApp& app, const Route& route, const std::string& text) {
    apps.bring_to_front(app.pid);
    start_take_in(app);
    if (route.focused_window) targets.stop_target.set(OwnOrNone{});
    ASSERT_EQ(paste(text), true);
    clock.advance(5s);
  };
  for (const Route& route : routes) {
    desk.paste_by_typing = route.typed;
    desk.keys_reach_x11_only = route.focused_window;
    desk.focused_programs = route.focused_window ? &apps : nullptr;
    keyboard.reach_wayland_windows(route.focused_window);
    keyboard.limit_to_layout(route.through_clipboard ? std::optional<std::u32string>(U"") : std::nullopt);
    for (const bool readable : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(route.name) + (readable ? ", field read: " : ", field unread: ") + c.label);
        forget_last_dictation(dictation);
        for (const TargetApp& app : {kNotes, kMail}) {
          fields.set_field(app.pid, "");
          fields.set_readable(app.pid, readable);
        }
        if (!c.earlier.empty()) take_into(c.other_field ? kMail : kNotes, route, c.earlier);
        if (c.clicked_into_empty_field) {
          fields.set_field(kNotes.pid, "");
          input.left_click();
        }
        if (!c.typed_between.empty()) {
          fields.type(kNotes.pid, c.typed_between);
          input.key_down(static_cast<std::uint32_t>(c.typed_between.size()));
        }
        take_into(kNotes, route, "Photos attached.");
        EXPECT_EQ(fields.text(kNotes.pid), readable ? c.readable : c.unreadable);
        EXPECT_EQ(clipboard.text(), "the user's own clipboard");
      }
    }
  }
}

// On a Wayland session the take may end while the pill still holds the focus and no program is
// named in front: the paste waits for the program the take began in to be in front again, and its
// record names that program, so that "scratch that" right after takes the take out with its space.
TEST_F(HotkeyPasteTest, ThePasteWaitsForTheFocusToComeBackAndScratchThatKnowsWhereItWent) {
  platform::MemoryDesktopApps no_x11_window;
  PasteDesk wayland{.apps = no_x11_window,
                    .clipboard = clipboard,
                    .keys = keyboard,
                    .input_events = input,
                    .fields = fields,
                    .accessibility = accessibility,
                    .shell = shell,
                    .clock = clock,
                    .targets = targets,
                    .clipboard_state = clipboard_state,
                    .dictation = dictation,
                    .lock = lock,
                    .main_window_position = desk.main_window_position,
                    .keys_reach_x11_only = true,
                    .focused_programs = &apps};
  keyboard.reach_wayland_windows(true);
  keyboard.limit_to_layout(U"");  // a seat without a keyboard layout: through the clipboard
  input.set_available(false);
  work_in(kNotes, "The roof was checked");
  start_take_in(kNotes);
  targets.stop_target.set(OwnOrNone{});
  apps.bring_to_front(std::nullopt);  // the pill
  clock.run_after(600ms, [this] { apps.bring_to_front(kNotes.pid); });
  ASSERT_EQ(system_paste_transcription(wayland, {"Photos attached.", true, false}), true);
  EXPECT_EQ(fields.text(kNotes.pid), "The roof was checked Photos attached.");
  ASSERT_TRUE(last());
  EXPECT_EQ(last()->target, kNotes);
  EXPECT_EQ(targets.last_paste_app.get(), "Notes");
  EXPECT_EQ(run_scratch_that(wayland), ScratchReason::Removed);
  EXPECT_EQ(fields.text(kNotes.pid), "The roof was checked");
}

TEST_F(HotkeyPasteTest, RefusalsAndTheirTexts) {
  work_in(kNotes);
  const std::string kAccessibility =
      "Typing into other apps needs an X11 session that lets programs press keys, which this session does not have.";

  EXPECT_EQ(paste("  \n "), false) << "blank text";

  // Nothing is lost for want of keys: the text waits on the clipboard.
  accessibility.trusted = false;
  start_take_in(kNotes);
  EXPECT_EQ(paste("Text."),
            std::unexpected(PasteFailure{PasteFailureKind::TypingUnavailable,
                                         kAccessibility + " The whole text is on your clipboard: click where you want "
                                                          "it and press Ctrl+V."}));
  EXPECT_EQ(clipboard.text(), "Text.");
  EXPECT_EQ(dictation.report.get(),
            (PasteReport{true, "Copied: this session cannot type into other apps, press Ctrl+V to paste"}));
  EXPECT_EQ(targets.previous_app.get(), kNotes) << "the target slots are left as they were";
  accessibility.trusted = true;

  set_previous_app(std::nullopt, targets);
  EXPECT_EQ(paste("Nowhere to go."),
            std::unexpected(PasteFailure{
                PasteFailureKind::NoTarget,
                "No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V."}));
  EXPECT_EQ(clipboard.text(), "Nowhere to go.");

  start_take_in(kMail);
  apps.quit(kMail.pid);
  EXPECT_EQ(paste("For Mail."), std::unexpected(PasteFailure{PasteFailureKind::SwitchBackFailed,
                                                             "Could not switch back to Mail. The text is on your "
                                                             "clipboard: click where you want it and press Ctrl+V."}));
  clock.advance(5s);
  EXPECT_EQ(clipboard.text(), "For Mail.") << "kept for a manual paste";

  start_take_in(kNotes);
  clipboard.set_refuses_writes(true);
  EXPECT_EQ(paste("Refused."), std::unexpected(PasteFailure{PasteFailureKind::ClipboardRefused,
                                                            "Could not put the text on the clipboard, so nothing was "
                                                            "pasted. Your text is in Ferrowhistle."}));
  EXPECT_EQ(key_log(), "");
  clipboard.set_refuses_writes(false);

  // Keys the desktop stops taking, on the route that types into the program in front.
  desk.paste_by_typing = true;
  keyboard.fail_with("refused");
  keyboard.reach_wayland_windows(true);
  start_take_in(kNotes);
  EXPECT_EQ(paste("Not taken."),
            std::unexpected(PasteFailure{PasteFailureKind::TypingStopped,
                                         "Typing stopped after 0 of 10 characters: refused. The "
                                         "whole text is on your clipboard: click where you want it "
                                         "and press Ctrl+V."}));
  // A text the keys cannot make goes through the clipboard, whose paste key is refused too.
  keyboard.limit_to_layout(U"");
  start_take_in(kNotes);
  EXPECT_EQ(paste("Not pasted."),
            std::unexpected(PasteFailure{PasteFailureKind::KeysRefused, "the desktop took no keys"}));
  keyboard.limit_to_layout(std::nullopt);
  keyboard.fail_with(std::nullopt);
  desk.paste_by_typing = false;

  // The paste itself failing is told as such.
  class BrokenFields final : public platform::FocusedFieldReader {
   public:
    std::optional<platform::FocusedField> read(std::int64_t) override {
      throw std::runtime_error("the accessibility bus fell over");
    }
    bool delete_text(std::int64_t, std::int64_t, std::int64_t) override { return false; }
  } broken;
  PasteDesk breaking{.apps = apps,
                     .clipboard = clipboard,
                     .keys = keyboard,
                     .input_events = input,
                     .fields = broken,
                     .accessibility = accessibility,
                     .shell = shell,
                     .clock = clock,
                     .targets = targets,
                     .clipboard_state = clipboard_state,
                     .dictation = dictation,
                     .lock = lock,
                     .main_window_position = desk.main_window_position};
  start_take_in(kNotes);
  EXPECT_EQ(system_paste_transcription(breaking, {"Broken.", true, false}),
            std::unexpected(
                PasteFailure{PasteFailureKind::TaskFailed, "Paste task failed: the accessibility bus fell over"}));
}

TEST_F(HotkeyPasteTest, AutoCopyKeepsTheTextAndTheStopApplicationWins) {
  work_in(kMail);
  start_take_in(kNotes);
  targets.stop_target.set(kMail);  // the user switched to Mail before stopping
  ASSERT_EQ(paste("Kept.", true, true), true);
  EXPECT_EQ(fields.text(kMail.pid), "Dear Sam, Kept.");
  EXPECT_TRUE(logs.contains(info, "[Paste target] pasting into Mail (app in front at stop)"));
  clock.advance(5s);
  EXPECT_EQ(clipboard.text(), "Kept.");
  EXPECT_TRUE(logs.contains(info, "paste #1 (hotkey): Auto-copy is on, keeping the text on the clipboard"));
}

TEST_F(HotkeyPasteTest, InputWithinTheFirst350MillisecondsLeavesNoAfterPasteFingerprint) {
  work_in(kNotes);
  start_take_in(kNotes);
  ASSERT_EQ(paste("Typed over."), true);
  clock.advance(100ms);
  input.key_down();
  fields.type(kNotes.pid, "x");
  clock.advance(300ms);
  ASSERT_TRUE(last());
  EXPECT_TRUE(last()->fp_before);
  EXPECT_FALSE(last()->fp_after);
}

}  // namespace
}  // namespace ferrowhistle::paste
