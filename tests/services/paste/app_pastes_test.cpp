/*
 * Runs the two pastes that start from the program's own windows, paste_to_previous_app and
 * paste_text_to_app, against a simulated desktop and checks the keys, the clipboard, the windows
 * and the answers. Both send the text to the application held in targets.previous_app, which is
 * set before a paste because a successful one empties it. Clipboard, clock and key log belong to
 * the fixture, so the steps within a test build on each other. Waits only advance the simulated
 * clock, which is why times are compared exactly.
 */
#include "services/paste/app_pastes.h"

#include <future>
#include <memory>

#include "core/task_runtime.h"
#include "paste_desk_fixture.h"
#include "services/ui/main_window.h"

namespace ferrowhistle::paste {
namespace {

using spdlog::level::info;

// Messages are compared in full, so a change to the product's wording has to be made here too.
const std::string kAccessibility =
    "Typing into other apps needs an X11 session that lets programs press keys, which this session does not have.";
// Tells the user the text is on the clipboard, so it fits only a paste that wrote there before it
// tried to switch.
const std::string kSwitchBackToMail =
    "Could not switch back to Mail. The text is on your clipboard: click where you want it and press Ctrl+V.";

class AppPastesTest : public PasteDeskTest {
 protected:
  AppPastesTest() {
    // This calls the real function, so the hide and re-show test sees its shell operations and its
    // change to previous_app. Capturing this works because windows is a member of the same
    // fixture.
    windows.show_main_window = [this] { ui::show_main_window(shell, apps, paste); };
    // Shows no window and only counts, so a test can tell how often a failed paste asked for the
    // palette.
    windows.show_recall_again = [this] { ++recall_shown_again; };
  }

  // A missing text means pasting whatever the clipboard holds. system_recording marks a take made
  // with the shortcut, for which the main window is hidden and shown again.
  PasteDone from_main_window(std::optional<std::string> text, bool system_recording = false) {
    return paste_to_previous_app(desk, text, system_recording, windows);
  }

  AppWindows windows;
  int recall_shown_again = 0;
};

TEST_F(AppPastesTest, MainWindowPasteCancelsAPendingRestoreAndSelectsTheBlank) {
  work_in(kNotes);
  const PasteTicket hotkey = save_clipboard_and_write(desk.clipboard_access(), "from the shortcut");
  // Falls due at 1000 ms, while the main window paste below runs until 1553 ms, so the restore's
  // moment lies inside that paste.
  delayed_paste_restore(desk.clipboard_access(), hotkey.number, hotkey.count_after_write);
  set_previous_app(kNotes, targets);

  ASSERT_TRUE(from_main_window("Sincerely, ___"));
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, Sincerely, ___");
  EXPECT_EQ(fields.state(kNotes.pid).selection_length, 3);
  // The blank ends the text, so no plain Left is needed: three Shift+Left, one per underscore,
  // begin 250 ms after V is released.
  EXPECT_EQ(key_log(),
            "+V(cmd)@250 -V(cmd)@300 +Left(shift)@550 -Left(shift)@550 +Left(shift)@551 -Left(shift)@551 "
            "+Left(shift)@552 -Left(shift)@552");
  // The last key is at 552 ms and 1 ms follows it, so the closing second ends at 553 + 1000 =
  // 1553.
  EXPECT_EQ(clock.elapsed(), 1553ms) << "100 ms, activation, 150 ms, the keystroke, the blank, then 1 s";
  EXPECT_EQ(clipboard.text(), "Sincerely, ___") << "the shortcut paste's restore was cancelled";
  EXPECT_TRUE(logs.contains(info, "paste #1: restore skipped, a newer paste #2 restores instead"));
  EXPECT_EQ(targets.previous_app.get(), std::nullopt);

  // Without a text the clipboard is pasted as it is, and no blank is looked for.
  keyboard.clear();
  // The first paste emptied the slot; without this line the second would have no target.
  set_previous_app(kNotes, targets);
  ASSERT_TRUE(from_main_window(std::nullopt));
  // This paste starts at 1553 ms, so V goes down at 1553 + 250 = 1803 and up 50 ms later.
  EXPECT_EQ(key_log(), "+V(cmd)@1803 -V(cmd)@1853");
}

TEST_F(AppPastesTest, MainWindowPasteRefusalsAndTexts) {
  accessibility.trusted = false;
  set_previous_app(kNotes, targets);
  EXPECT_EQ(from_main_window("text"), std::unexpected(kAccessibility)) << "not a silent success";
  // The permission is checked before the write, so this refusal leaves the user's clipboard alone.
  EXPECT_EQ(clipboard.text(), "the user's own clipboard");
  accessibility.trusted = true;

  // A target that is the program itself is answered as a success, although no key is sent.
  set_previous_app(TargetApp{"Ferrowhistle Insurance", 999}, targets);
  EXPECT_TRUE(from_main_window("text"));
  EXPECT_TRUE(logs.contains(info, "paste_to_previous_app: skipping (target is Ferrowhistle)"));
  EXPECT_EQ(key_log(), "");

  // No target is set here on purpose: the skipped paste above must have emptied the slot, or this
  // one would be skipped too.
  EXPECT_EQ(from_main_window("text"),
            std::unexpected(std::string(
                "No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V.")));

  set_previous_app(kMail, targets);
  apps.quit(kMail.pid);
  EXPECT_EQ(from_main_window("text"), std::unexpected(kSwitchBackToMail));

  // With the write refused, the message may not point to the clipboard and names the program as
  // the place where the text still is.
  clipboard.set_refuses_writes(true);
  set_previous_app(kNotes, targets);
  EXPECT_EQ(from_main_window("text"), std::unexpected(std::string("Could not put the text on the clipboard, so nothing "
                                                                  "was pasted. Your text is in Ferrowhistle.")));
}

TEST_F(AppPastesTest, AShortcutTakePastedFromTheMainWindowHidesItAndBringsItBack) {
  work_in(kNotes);
  set_previous_app(kNotes, targets);
  shell.show_window(platform::kMainWindow);
  shell.set_window_position(platform::kMainWindow, {40, 60});
  ASSERT_TRUE(from_main_window("text", true));
  std::vector<std::string> main_ops;
  for (const auto& op : shell.operations()) {
    if (op.window == platform::kMainWindow) main_ops.push_back(op.action + op.detail);
  }
  // The first two entries are the setup above. The paste then hides the window, and the re-show
  // moves it to the saved 40,60 before it becomes visible and takes the focus.
  EXPECT_EQ(main_ops, (std::vector<std::string>{"show", "move40,60", "hide", "move40,60", "show", "focus"}));
  EXPECT_EQ(paste.main_window_position.get(), std::nullopt) << "taken by the re-show";
  EXPECT_EQ(targets.previous_app.get(), kNotes) << "showing the main window remembers the application in front";
}

TEST_F(AppPastesTest, QuickRecallPaste) {
  // No step has set a target yet, so success also shows that blank text is dropped before a target
  // is required.
  EXPECT_TRUE(paste_text_to_app(desk, "   ", windows));
  EXPECT_EQ(clipboard.writes(), 0) << "a blank text changes nothing";

  work_in(kNotes);
  set_previous_app(kNotes, targets);
  shell.show_window(platform::kRecallWindow);
  ASSERT_TRUE(paste_text_to_app(desk, "From history ___", windows));
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, From history ___");
  EXPECT_EQ(key_log(), "+V(cmd)@250 -V(cmd)@300") << "no blank selection on this path";
  EXPECT_FALSE(shell.is_window_visible(platform::kRecallWindow));
  EXPECT_EQ(targets.previous_app.get(), std::nullopt);
  // This path puts the clipboard back by itself, one second after the paste.
  clock.advance(1s);
  EXPECT_EQ(clipboard.text(), "the user's own clipboard");

  // The remembered application quit: the palette comes back, the text waits on the clipboard.
  set_previous_app(kMail, targets);
  apps.quit(kMail.pid);
  EXPECT_EQ(paste_text_to_app(desk, "For Mail", windows), std::unexpected(kSwitchBackToMail));
  EXPECT_EQ(recall_shown_again, 1);
  EXPECT_EQ(targets.previous_app.get(), kMail) << "kept for another try";
  // Twice the restore delay, so a restore still pending after the failure would have run by now.
  clock.advance(2s);
  EXPECT_EQ(clipboard.text(), "For Mail");

  accessibility.trusted = false;
  EXPECT_EQ(paste_text_to_app(desk, "x", windows), std::unexpected(kAccessibility));
  accessibility.trusted = true;
  set_previous_app(std::nullopt, targets);
  EXPECT_EQ(paste_text_to_app(desk, "x", windows),
            std::unexpected(std::string(
                "No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V.")));
  clipboard.set_refuses_writes(true);
  // There is still no target either, so getting this message shows that the write is tried before
  // the target is judged.
  EXPECT_EQ(paste_text_to_app(desk, "x", windows),
            std::unexpected(std::string("Could not put the text on the clipboard. Please try again.")));
}

// Quick Recall's and the main window's pastes answer only once the text arrived in a field that
// reads the clipboard late, and the user's clipboard goes back after; a text that never arrives is
// said to, and stays on the clipboard.
TEST_F(AppPastesTest, PastesFromTheProgramsWindowsWaitForTheTextToArrive) {
  const std::string user_clipboard = *clipboard.text();
  const std::string not_arrived =
      "The text did not arrive in Notes. It is on your clipboard: click where you want it and press Ctrl+V.";
  for (const bool from_recall : {true, false}) {
    for (const bool arrives : {true, false}) {
      SCOPED_TRACE(std::string(from_recall ? "Quick Recall" : "main window") + (arrives ? ", late" : ", never"));
      // A round whose text never arrived leaves that text on the clipboard, so each round starts
      // from the user's own again.
      clipboard.copy_text(user_clipboard);
      work_in(kNotes);
      // Longer than the usual one second before a restore: with a fixed delay the field would read
      // the old clipboard instead of the text.
      fields.set_paste_delay(kNotes.pid, 1500ms);
      fields.set_rejects_paste(kNotes.pid, !arrives);
      set_previous_app(kNotes, targets);
      PasteDone done;
      if (from_recall) {
        done = paste_text_to_app(desk, "From history", windows);
      } else {
        // The main window path depends on its page to save before the paste and restore after it,
        // while Quick Recall does both itself.
        ASSERT_TRUE(clipboard_snapshot_save(desk.clipboard_access()));
        done = from_main_window("From history");
      }
      EXPECT_EQ(fields.text(kNotes.pid), arrives ? "Dear Sam, From history" : "Dear Sam, ");
      EXPECT_EQ(done, arrives ? PasteDone{} : PasteDone(std::unexpected(not_arrived)));
      // The page puts the main window's saved clipboard back once the paste answered.
      if (!from_recall) restore_in_app_clipboard(desk.clipboard_access());
      clock.advance(10s);
      // After a failed main window paste the page's restore was called as well, so the text
      // survives only if that call no longer writes the saved copy back.
      EXPECT_EQ(clipboard.text(), arrives ? user_clipboard : "From history");
    }
  }
  fields.set_paste_delay(kNotes.pid, 0ms);
  fields.set_rejects_paste(kNotes.pid, false);
}

// From a page the Quick Recall paste answers once the paste lock is free again, a failed one after
// the palette came back; a refusal before the lock answers at once.
TEST_F(AppPastesTest, QuickRecallPasteFromAPage) {
  // The pointer shares ownership with an empty one, so the runtime uses the fixture's clock
  // without ever deleting it.
  TaskRuntime runtime(1, 1, std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &clock));
  struct Answer {
    PasteDone outcome;
    bool lock_free = false;
  };
  const auto from_page = [&](std::string_view text) {
    std::promise<Answer> answered;
    paste_text_to_app(desk, runtime, text, windows, [&](PasteDone outcome) {
      // If the paste still held the lock, the callback below would run later and false would be
      // read here. The flag is shared so that such a late callback still has something to write
      // to.
      auto free = std::make_shared<bool>(false);
      paste.lock.lock([free](AsyncMutex::Lease) { *free = true; });
      answered.set_value({std::move(outcome), *free});
    });
    // Blocks until the answer has come, so the promise and the references captured above outlive
    // their use.
    return answered.get_future().get();
  };

  work_in(kNotes);
  set_previous_app(kNotes, targets);
  const Answer pasted = from_page("From history");
  EXPECT_TRUE(pasted.outcome);
  EXPECT_TRUE(pasted.lock_free);
  EXPECT_EQ(fields.text(kNotes.pid), "Dear Sam, From history");

  set_previous_app(kMail, targets);
  apps.quit(kMail.pid);
  const Answer failed = from_page("For Mail");
  EXPECT_EQ(failed.outcome, std::unexpected(kSwitchBackToMail));
  EXPECT_TRUE(failed.lock_free);
  EXPECT_EQ(recall_shown_again, 1);

  accessibility.trusted = false;
  // Mail is still gone, so this answer also shows that the permission is checked before the switch
  // back.
  EXPECT_EQ(from_page("x").outcome, std::unexpected(kAccessibility));
}

}  // namespace
}  // namespace ferrowhistle::paste
