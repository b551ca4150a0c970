#include "services/paste/scratch_that.h"

#include "paste_desk_fixture.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_common.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

class ScratchThatTest : public PasteDeskTest {
 public:
  // A hotkey paste into `app` that "scratch that" could undo, its after-paste fingerprint taken.
  void dictate_into(const TargetApp& app, std::string text = "Scratch me.") {
    work_in(app);
    set_previous_app(app, targets);
    ASSERT_EQ(system_paste_transcription(desk, {std::move(text), true, false}), true);
    clock.advance(400ms);
  }
  int scratch_code() { return static_cast<int>(run_scratch_that(desk)); }
};

TEST_F(ScratchThatTest, TheCodeTable) {
  struct Case {
    std::string label;
    std::function<void(ScratchThatTest&)> after_paste;
    int code;
  };
  const std::vector<Case> cases{
      {"undone", [](ScratchThatTest&) {}, 255},
      {"121 s later", [](ScratchThatTest& t) { t.clock.advance(121s); }, 6},
      {"119 s later: still within the window", [](ScratchThatTest& t) { t.clock.advance(119s); }, 255},
      {"another application in front", [](ScratchThatTest& t) { t.apps.bring_to_front(kMail.pid); }, 0},
      {"the field is unreadable now", [](ScratchThatTest& t) { t.fields.set_readable(kNotes.pid, false); }, 1},
      {"Escape twice: within the tolerance", [](ScratchThatTest& t) { t.input.key_down(2); }, 255},
      {"Escape three times", [](ScratchThatTest& t) { t.input.key_down(3); }, 1},
      {"a click and a right click and a key",
       [](ScratchThatTest& t) {
         t.input.left_click();
         t.input.right_click();
         t.input.key_down();
       },
       1},
      {"the user typed (with no counted event)", [](ScratchThatTest& t) { t.fields.type(kNotes.pid, "!"); }, 1},
      {"the desktop stopped counting input", [](ScratchThatTest& t) { t.input.set_available(false); }, 1},
      {"a click after the dictation that left the cursor there", [](ScratchThatTest& t) { t.input.left_click(); }, 255},
      {"a click that moved the cursor and changed no text",
       [](ScratchThatTest& t) {
         t.input.left_click();
         t.fields.set_selection(kNotes.pid, 3, 0);
       },
       8},
      {"a click that selected a word",
       [](ScratchThatTest& t) {
         t.input.left_click();
         t.fields.set_selection(kNotes.pid, 0, 4);
       },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dictate_into(kNotes);
    c.after_paste(*this);
    EXPECT_EQ(scratch_code(), c.code);
    fields.set_readable(kNotes.pid, true);
    input.set_available(true);
    forget_last_dictation(dictation);
  }
}

// A Wayland desktop counts no input for any program: the field alone tells whether the dictation
// is still there as it was pasted.
TEST_F(ScratchThatTest, WithoutAnyInputCountsTheFieldAloneDecides) {
  input.set_available(false);
  dictate_into(kNotes);
  EXPECT_EQ(scratch_code(), 255) << "untouched since the paste";

  dictate_into(kNotes);
  fields.type(kNotes.pid, "!");
  EXPECT_EQ(scratch_code(), 1) << "typed into since the paste";

  dictate_into(kNotes);
  fields.set_selection(kNotes.pid, 0, 0);
  EXPECT_EQ(scratch_code(), 8) << "the cursor moved, the text did not";

  // Typed before the field was read after the paste: the field holds more than the dictation.
  work_in(kNotes);
  set_previous_app(kNotes, targets);
  ASSERT_EQ(system_paste_transcription(desk, {"Scratch me.", true, false}), true);
  fields.type(kNotes.pid, "!");
  clock.advance(400ms);
  EXPECT_EQ(scratch_code(), 1) << "typed into before the field was read";
}

// Right after a take the pill holds the focus where the desktop counts no input (sway gives it to
// every new window): "scratch that" waits a moment for the program the dictation went to, then
// checks that program's field; a program that does not come back is one the dictation did not go to.
// Where input is counted (the X11 windows of a Wayland session) the pill is waited out the same way.
TEST_F(ScratchThatTest, WithoutInputCountsItWaitsForTheProgramTheDictationWentTo) {
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "input counted" : "no input counted");
    input.set_available(counted);
    dictate_into(kNotes);
    apps.bring_to_front(std::nullopt);  // the pill: none of the other programs
    clock.run_after(1500ms, [this] { apps.bring_to_front(kNotes.pid); });
    EXPECT_EQ(scratch_code(), 255);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
  }

  input.set_available(false);
  dictate_into(kNotes);
  apps.bring_to_front(kMail.pid);
  const auto asked = clock.steady_now();
  EXPECT_EQ(scratch_code(), 0);
  EXPECT_GE(clock.steady_now() - asked, kFocusReturn);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Scratch me.");
}

TEST_F(ScratchThatTest, RefusalsThatDependOnThePaste) {
  EXPECT_EQ(scratch_code(), 0) << "no record";

  dictate_into(kTerminal);
  EXPECT_EQ(scratch_code(), 4) << "a terminal, even with everything else matching";

  fields.set_readable(kMail.pid, false);
  clipboard.set_counts_handovers(false);
  dictate_into(kMail);
  EXPECT_EQ(scratch_code(), 2) << "no fingerprints, nor a sign that the paste arrived";
  clipboard.set_counts_handovers(true);

  fields.set_readable(kMail.pid, true);
  fields.set_rejects_paste(kMail.pid, true);
  work_in(kMail);
  set_previous_app(kMail, targets);
  EXPECT_FALSE(system_paste_transcription(desk, {"Scratch me.", true, false}).has_value()) << "told it did not arrive";
  clock.advance(400ms);
  EXPECT_EQ(scratch_code(), 3) << "the paste changed nothing";

  // A name that differs with the same pid: the application is not the one pasted into.
  fields.set_rejects_paste(kMail.pid, false);
  dictate_into(kMail);
  apps.quit(kMail.pid);
  apps.launch({"Calendar", kMail.pid});
  apps.bring_to_front(kMail.pid);
  EXPECT_EQ(scratch_code(), 0);
}

TEST_F(ScratchThatTest, UndoIsConfirmedAndHappensOnce) {
  dictate_into(kNotes);
  keyboard.clear();
  const auto result = scratch_last_dictation(desk);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->removed);
  EXPECT_EQ(result->message, "Removed the last dictation");
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
  EXPECT_EQ(key_log(), "+Z(cmd)@670 -Z(cmd)@670");
  EXPECT_TRUE(logs.contains(
      spdlog::level::info, "scratch that: removed the last dictation (11 chars, pasted 0.4s ago) with the app's Undo"));
  EXPECT_EQ(scratch_code(), 0) << "the record is gone";
  EXPECT_EQ(targets.stop_target.get(), StopTarget(NotSeen{}));

  // Fields without an Undo: what the paste added is removed through the field's editing
  // interface, and only claimed once the field reads as before; with neither, nothing is claimed.
  struct NoUndo {
    std::string label;
    bool editable_from_outside;
    bool select_before_paste;  // the paste replaced a selection: no range gives the old text back
    bool removed;
    std::string text_after;
  };
  const std::vector<NoUndo> no_undo{
      {"removed through the editing interface", true, false, true, "Dear Sam, "},
      {"no editing interface either: Backspace, one per character", false, false, true, "Dear Sam, "},
      {"the paste replaced a selection", true, true, false, "Dear Scratch me."},
  };
  for (const NoUndo& c : no_undo) {
    SCOPED_TRACE(c.label);
    work_in(kNotes);
    fields.set_ignores_undo(kNotes.pid, true);
    fields.set_editable_from_outside(kNotes.pid, c.editable_from_outside);
    if (c.select_before_paste) fields.set_selection(kNotes.pid, 5, 5);
    set_previous_app(kNotes, targets);
    ASSERT_EQ(system_paste_transcription(desk, {"Scratch me.", true, false}), true);
    clock.advance(400ms);
    const auto result = scratch_last_dictation(desk);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->removed, c.removed);
    EXPECT_EQ(result->message, c.removed ? "Removed the last dictation"
                                         : "Sent Undo, but could not confirm that the last dictation was removed.");
    EXPECT_EQ(fields.text(kNotes.pid), c.text_after);
    EXPECT_EQ(scratch_code(), 0) << "Undo was sent once; it is never sent again for this paste";
  }
}

// Typed keys often make one undo step of everything typed since the caret last moved: two takes
// in a row are undone together. What Undo took beyond the take is put back (Redo, else typed back)
// and the take alone taken out; where nothing puts it back, the user is told how to.
TEST_F(ScratchThatTest, InAFieldWhoseUndoStepHoldsTwoTakesTheFirstStays) {
  struct Case {
    const char* label;
    bool redo;
    bool editable_from_outside;
    bool keys_make_the_text;
    ScratchReason reason;
    std::string text_after;
  };
  const Case cases[] = {
      {"Redo, then the take through the editing interface", true, true, true, ScratchReason::Removed,
       "Dear Sam, The roof was checked."},
      {"Redo, then the take with Backspace", true, false, true, ScratchReason::Removed,
       "Dear Sam, The roof was checked."},
      {"no Redo: the first take typed back", false, true, true, ScratchReason::Removed,
       "Dear Sam, The roof was checked."},
      {"no Redo, and keys that cannot make the text", false, true, false, ScratchReason::UndoTookMore, "Dear Sam, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    work_in(kNotes);
    fields.set_merges_edits(kNotes.pid, true);
    fields.set_ignores_redo(kNotes.pid, !c.redo);
    fields.set_editable_from_outside(kNotes.pid, c.editable_from_outside);
    keyboard.limit_to_layout(c.keys_make_the_text ? std::nullopt : std::optional<std::u32string>(U"x"));
    for (const char* take : {"The roof was checked.", "Photos attached."}) {
      set_previous_app(kNotes, targets);
      ASSERT_EQ(system_paste_transcription(desk, {take, true, false}), true);
      clock.advance(400ms);
    }
    ASSERT_EQ(fields.text(kNotes.pid), "Dear Sam, The roof was checked. Photos attached.");
    const auto result = scratch_last_dictation(desk);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->removed, c.reason == ScratchReason::Removed);
    EXPECT_EQ(result->message, scratch_result(c.reason).message);
    EXPECT_EQ(fields.text(kNotes.pid), c.text_after);
  }
  EXPECT_EQ(scratch_result(ScratchReason::UndoTookMore).message,
            "Undo removed more than the last dictation and it could not be put back: press Ctrl+Shift+Z there to get "
            "your text back.");
}

// A field that cannot be read: where the take provably arrived (the clipboard saw it taken) with
// the caret after it and nothing since can have moved the caret, it is pressed out with Backspace,
// one per character; after any key or click at all nothing is touched. The shortcut of the take
// that said "scratch that" is the program's own: its presses are not counted as input.
TEST_F(ScratchThatTest, AnUnreadableFieldLosesTheTakeByBackspaceOnlyWhereTheCaretIsKnown) {
  using Input = std::function<void(ScratchThatTest&)>;
  const auto key = [](Key pressed) { return Input([pressed](ScratchThatTest& t) { t.keyboard.press(pressed, {}); }); };
  struct Case {
    const char* label;
    std::string take;
    bool clipboard_tells;
    Input since;
    int code;
  };
  const Input nothing = [](ScratchThatTest&) {};
  const Case cases[] = {
      {"taken, nothing since", "Roof — 1 200 €.", true, nothing, 255},
      {"an arrow key since", "Roof — 1 200 €.", true, key(Key::LeftArrow), 2},
      {"Home since", "Roof — 1 200 €.", true, key(Key::Home), 2},
      {"Backspace since", "Roof — 1 200 €.", true, key(Key::Backspace), 2},
      {"a letter since", "Roof — 1 200 €.", true,
       [](ScratchThatTest& t) { ASSERT_TRUE(t.keyboard.type_unicode("s").has_value()); }, 2},
      {"a key that changes nothing there", "Roof — 1 200 €.", true, [](ScratchThatTest& t) { t.input.key_down(); }, 2},
      {"two keys since", "Roof — 1 200 €.", true, [](ScratchThatTest& t) { t.input.key_down(2); }, 2},
      {"a click since", "Roof — 1 200 €.", true, [](ScratchThatTest& t) { t.input.left_click(); }, 2},
      {"a middle click or a wheel step since", "Roof — 1 200 €.", true,
       [](ScratchThatTest& t) { t.input.other_button(); }, 2},
      {"the clipboard cannot tell it was taken", "Roof — 1 200 €.", false, nothing, 2},
      {"a character that is not one caret step", "Roof 🏠", true, nothing, 2},
      {"a combining accent", "Cafe\u0301", true, nothing, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    work_in(kNotes);
    fields.set_readable(kNotes.pid, false);
    clipboard.set_counts_handovers(c.clipboard_tells);
    set_previous_app(kNotes, targets);
    ASSERT_EQ(system_paste_transcription(desk, {c.take, true, false}), true);
    clock.advance(400ms);
    c.since(*this);
    const platform::FocusedField before_scratch = fields.state(kNotes.pid);
    keyboard.clear();
    EXPECT_EQ(scratch_code(), c.code);
    if (c.code == 255) {
      EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
      EXPECT_EQ(keyboard.posted().size(), 2 * utf8::scalar_count(c.take)) << "a key down and up per character";
    } else {
      const platform::FocusedField after_scratch = fields.state(kNotes.pid);
      EXPECT_EQ(after_scratch.text, before_scratch.text) << "the field is left as it was";
      EXPECT_EQ(after_scratch.selection_location, before_scratch.selection_location);
      EXPECT_TRUE(keyboard.posted().empty());
    }
    fields.set_readable(kNotes.pid, true);
    clipboard.set_counts_handovers(true);
    forget_last_dictation(dictation);
  }
}

TEST_F(ScratchThatTest, NothingIsReadFromTheFieldWhenThereIsNothingToScratch) {
  const std::vector<std::pair<std::string, std::function<void(ScratchThatTest&)>>> nothing_to_scratch{
      {"no record", [](ScratchThatTest&) {}},
      {"121 s later",
       [](ScratchThatTest& t) {
         t.dictate_into(kNotes);
         t.clock.advance(121s);
       }},
      {"another application in front",
       [](ScratchThatTest& t) {
         t.dictate_into(kNotes);
         t.apps.bring_to_front(kMail.pid);
       }},
      {"a terminal", [](ScratchThatTest& t) { t.dictate_into(kTerminal); }},
  };
  for (const auto& [label, setup] : nothing_to_scratch) {
    SCOPED_TRACE(label);
    forget_last_dictation(dictation);
    setup(*this);
    const std::uint64_t reads_before = fields.reads();
    EXPECT_NE(scratch_code(), 255);
    EXPECT_EQ(fields.reads(), reads_before);
  }
}

// "Scratch that" after a take that went into no field (only copied, or held back) says so, never
// that it went somewhere else.
TEST_F(ScratchThatTest, AfterATakeThatWasNotPastedItSaysSo) {
  dictate_into(kNotes);
  set_previous_app(kNotes, targets);
  ASSERT_EQ(system_paste_transcription(desk, {"Only copied.", false, false}), false);
  EXPECT_EQ(scratch_result(run_scratch_that(desk)).message, "Nothing to remove: the last dictation was not pasted.");
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Scratch me.") << "the take before is not the last dictation";
  forget_last_dictation(dictation);
  EXPECT_EQ(scratch_code(), 0) << "no dictation at all";
}

// The keys of "scratch that" wait for a modifier the user holds (Ctrl+Shift+Z is the editors'
// Redo, Ctrl+Backspace takes a word): let go within the wait, the take is removed; held past it,
// no key is pressed and the dictation stays there for a later try. In a field it reads (Undo) and
// in one it cannot read (Backspace).
TEST_F(ScratchThatTest, ItsKeysWaitForAModifierTheUserHolds) {
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "a field it reads" : "a field it cannot read");
    work_in(kNotes);
    fields.set_readable(kNotes.pid, readable);
    set_previous_app(kNotes, targets);
    ASSERT_EQ(system_paste_transcription(desk, {"Scratch me.", true, false}), true);
    clock.advance(400ms);
    keyboard.clear();
    keyboard.user_holds({.control = true});
    EXPECT_EQ(scratch_result(run_scratch_that(desk)).message,
              "Nothing removed: a key such as Shift or Ctrl was held down. Let go of it and try again.");
    EXPECT_TRUE(keyboard.posted().empty());
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Scratch me.");
    keyboard.user_holds({.shift = true}, 1s);
    EXPECT_EQ(scratch_code(), 255);
    EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, ");
    keyboard.user_holds({});
    fields.set_readable(kNotes.pid, true);
    forget_last_dictation(dictation);
  }
}

TEST_F(ScratchThatTest, MessagesAndPermission) {
  const std::vector<std::pair<ScratchReason, std::string>> table{
      {ScratchReason::WentElsewhere, "Nothing to remove: the last dictation went somewhere else."},
      {ScratchReason::TextChanged, "Nothing removed: the text changed after the last dictation."},
      {ScratchReason::FieldUnreadable, "Nothing removed: this app does not let Ferrowhistle check its text."},
      {ScratchReason::DidNotReach, "Nothing to remove: the last dictation did not reach that app."},
      {ScratchReason::Terminal, "Nothing removed: a terminal cannot undo a paste."},
      {ScratchReason::TimePassed, "Nothing removed: more than 2 minutes have passed since the last dictation."},
      {ScratchReason::CursorMoved, "Nothing removed: the cursor was moved after the last dictation."},
  };
  for (const auto& [reason, message] : table) {
    EXPECT_FALSE(scratch_result(reason).removed);
    EXPECT_EQ(scratch_result(reason).message, message);
  }
  EXPECT_TRUE(scratch_result(ScratchReason::Removed).removed);
  EXPECT_EQ(static_cast<int>(ScratchReason::Removed), 255);

  set_previous_app(kNotes, targets);
  accessibility.trusted = false;
  EXPECT_EQ(scratch_last_dictation(desk).error(), kAccessibilityRequired);
  EXPECT_EQ(targets.previous_app.get(), kNotes);
}

TEST(TerminalNamesTest, TrimmedCaseFoldedAndOneExeRemoved) {
  for (const char* name : {"Terminal", " iTerm2 ", "WindowsTerminal.exe", "wezterm-gui", "cmd.EXE", "kitty"}) {
    EXPECT_TRUE(is_terminal_app(name)) << name;
  }
  for (const char* name : {"Notes", ".exe", "terminal.exe.exe", "xterm-like", "Konsole2"}) {
    EXPECT_FALSE(is_terminal_app(name)) << name;
  }
}

}  // namespace
}  // namespace ferrowhistle::paste
