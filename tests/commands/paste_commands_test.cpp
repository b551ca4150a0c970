// The paste commands as the pages call them, through the real dispatcher on the in-memory desktop
// with the hand-driven clock. They share the process's paste state, which each test starts afresh.
#include <gtest/gtest.h>

#include <future>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/display_session.h"
#include "services/app_state/app_state.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_state.h"
#include "support/command_harness.h"
#include "support/declared_answers.h"
#include "support/manual_clock.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_settings_links.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"

namespace ferrowhistle::commands {
namespace {

using namespace std::chrono_literals;

const paste::TargetApp kNotes{"Notes", 301};

// Puts Notes in front with a half-written letter and some text of the user's on the clipboard, so
// a test can see both what a paste adds and what it must leave as it was.
class PasteCommandsTest : public ::testing::Test {
 protected:
  PasteCommandsTest() : state_(AppState::create()), runtime_(2, 2, clock_) {
    // The registry has to be filled before the constructor's last line moves it into the
    // dispatcher; `registry_` is not used after that.
    register_paste_commands(registry_);
    apps_.launch({kNotes.name, kNotes.pid});
    apps_.bring_to_front(kNotes.pid);
    fields_.set_field(kNotes.pid, "Dear Sam, ");
    clipboard_.copy_text("the user's own clipboard");
    dispatcher_.emplace(CommandContext{*state_, areas_, runtime_}, std::move(registry_));
  }
  // The areas, the desktop and its fakes are declared after the runtime and so are destroyed
  // before it. Stopping it here keeps its tasks from reaching them once they are gone.
  ~PasteCommandsTest() override { runtime_.stop(); }

  CommandAnswer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    // Shared with the callback, because `get()` below can return while another thread is still
    // inside `set_value`; a promise on this stack frame could be gone by then.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }
  // Returns the body as JSON text, so an answer that is a string keeps its quotes, as in
  // "\"Notes\"", and no value reads "null".
  std::string ok(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.body;
    return answer.body;
  }
  // An error's body is the bare message, without JSON quotes.
  std::string error(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.body;
    return answer.body;
  }
  // Names Notes as the previous app before each call, because a paste that succeeds uses that
  // memory up. With `autoCopy` off, the dictation is not meant to stay on the clipboard.
  CommandAnswer dictate(std::string text) {
    paste::set_previous_app(kNotes, areas_.paste().targets);
    return call("system_paste_transcription", {{"text", std::move(text)}, {"autoPaste", true}, {"autoCopy", false}});
  }

  // The order of these members matters: the state and the clock come before the runtime, and the
  // fakes before the keyboard, desktop and areas that are built from them.
  std::unique_ptr<AppState> state_;

  std::shared_ptr<testing::ManualClock> clock_ = std::make_shared<testing::ManualClock>();
  TaskRuntime runtime_;
  CommandRegistry registry_;
  platform::MemoryShell shell_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryAccessibility accessibility_;
  platform::MemoryClipboard clipboard_;
  platform::MemoryFields fields_;
  platform::MemoryInputEvents input_;
  platform::MemoryKeyboard keyboard_{*clock_, apps_, clipboard_, fields_, input_};
  platform::MemorySettingsLinks links_;
  platform::Desktop desktop_{shell_,
                             {.apps = &apps_,
                              .accessibility = &accessibility_,
                              .clipboard = &clipboard_,
                              .keys = &keyboard_,
                              .input_events = &input_,
                              .fields = &fields_,
                              .settings_links = &links_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  // Optional because it can only be built in the constructor's body, once the commands are
  // registered.
  std::optional<Dispatcher> dispatcher_;
};

TEST_F(PasteCommandsTest, DictateThenScratchThat) {
  // The answer says whether the text was pasted; with `autoPaste` off, further down, the call
  // still succeeds but answers false.
  EXPECT_EQ(ok(dictate("Scratch me.")), "true");
  EXPECT_EQ(fields_.text(kNotes.pid), "Dear Sam, Scratch me.");
  EXPECT_EQ(ok(call("get_last_paste_app")), "\"Notes\"");
  // The paste used up the previous app, while the last paste app stays known.
  EXPECT_EQ(ok(call("get_previous_app")), "null");
  // The paste borrows the clipboard and gives it back after a delay, which passes only when the
  // test moves the clock.
  clock_->advance(1s);
  EXPECT_EQ(clipboard_.text(), "the user's own clipboard");

  EXPECT_EQ(ok(call("scratch_last_dictation")), R"({"removed":true,"message":"Removed the last dictation"})");
  // Exactly "Scratch me." is gone and the user's own "Dear Sam, " stays. A dictation can be
  // removed once, so the second request finds nothing.
  EXPECT_EQ(fields_.text(kNotes.pid), "Dear Sam, ");
  EXPECT_EQ(ok(call("scratch_last_dictation")),
            R"({"removed":false,"message":"Nothing to remove: the last dictation went somewhere else."})");

  EXPECT_EQ(ok(call("system_paste_transcription", {{"text", "copied"}, {"autoPaste", false}, {"autoCopy", false}})),
            "false");
  // A missing key is refused by name; it is not taken as false.
  EXPECT_EQ(error(call("system_paste_transcription", {{"text", "x"}, {"autoPaste", true}})),
            "command system_paste_transcription missing required key autoCopy");
}

TEST_F(PasteCommandsTest, PastesNeverOverlap) {
  areas_.paste().targets.last_external_app.set(kNotes);  // both pastes find their target
  const auto paste_text = [&](std::string text) {
    return call("system_paste_transcription", {{"text", std::move(text)}, {"autoPaste", true}, {"autoCopy", false}});
  };
  // `std::launch::async` forces two threads. The default policy may put both calls off until
  // `get()`, which would run them in turn and prove nothing.
  auto first = std::async(std::launch::async, paste_text, "One.");
  auto second = std::async(std::launch::async, paste_text, "Two.");
  EXPECT_EQ(ok(first.get()), "true");
  EXPECT_EQ(ok(second.get()), "true");
  std::string order;
  // Writes + for a key going down and - for one coming up, so overlapping pastes would show as
  // "++--". Which text went first is not checked.
  for (const auto& posted : keyboard_.posted()) order += posted.event.down ? '+' : '-';
  EXPECT_EQ(order, "+-+-") << "one Command-V after the other, never interleaved";
}

TEST_F(PasteCommandsTest, PermissionAndErrorTexts) {
  const std::string accessibility =
      "Typing into other apps needs an X11 session that lets programs press keys, which this session does not have.";
  EXPECT_EQ(ok(call("check_accessibility_permission")), "true");
  accessibility_.trusted = false;
  EXPECT_EQ(ok(call("check_accessibility_permission")), "false") << "asked anew";
  // A dictation is not lost for want of keys: its text waits on the clipboard.
  EXPECT_EQ(error(dictate("x")),
            accessibility + " The whole text is on your clipboard: click where you want it and press Ctrl+V.");
  EXPECT_EQ(clipboard_.text(), "x");
  // These three answer with the bare permission text: only the dictation above adds the advice
  // about the clipboard.
  EXPECT_EQ(error(call("paste_to_previous_app", {{"text", "x"}})), accessibility);
  EXPECT_EQ(error(call("paste_text_to_app", {{"text", "x"}})), accessibility);
  EXPECT_EQ(error(call("scratch_last_dictation")), accessibility);
  accessibility_.trusted = true;

  // The length is given because the literal would otherwise end at its zero byte and become a
  // plain "a", which has nothing in it to refuse.
  EXPECT_EQ(error(call("copy_text_private", {{"text", std::string("a\0b", 3)}})), "Could not copy to the clipboard.");
  EXPECT_EQ(ok(call("copy_text_private", {{"text", "private"}})), "null");
  EXPECT_TRUE(clipboard_.holds_private_marker());

  // Restoring before anything was saved answers false and is no error. The save that follows takes
  // "private", which the restore further down brings back.
  EXPECT_EQ(ok(call("clipboard_snapshot_restore")), "false");
  EXPECT_EQ(ok(call("clipboard_snapshot_save")), "true");
  // The refused dictation left Notes remembered.
  EXPECT_EQ(ok(call("paste_to_previous_app", {{"text", "from the page"}})), "null");
  // Only the page's text arrived: the refused "x" never reached the field.
  EXPECT_EQ(fields_.text(kNotes.pid), "Dear Sam, from the page");
  EXPECT_EQ(ok(call("clipboard_snapshot_restore")), "true");
  EXPECT_EQ(clipboard_.text(), "private") << "the page's save comes back";
  // The paste above used up the remembered app, so this one has no target and leaves its text on
  // the clipboard instead.
  EXPECT_EQ(error(call("paste_to_previous_app", {{"text", "again"}})),
            "No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V.");
  EXPECT_EQ(clipboard_.text(), "again");
}

TEST_F(PasteCommandsTest, SettingsLinksReportAFailureToStart) {
  EXPECT_EQ(ok(call("open_accessibility_settings")), "null");
  EXPECT_EQ(ok(call("open_mic_settings")), "null");
  EXPECT_EQ(error(call("open_input_monitoring_settings")),
            "This desktop has no input monitoring setting: Ferrowhistle needs no permission for it here.");
  EXPECT_EQ(links_.opened(), (std::vector<platform::SettingsPane>{platform::SettingsPane::Accessibility,
                                                                  platform::SettingsPane::Microphone}))
      << "nothing is opened for input monitoring";
  // The text the desktop gives for a failed start has to reach the page unchanged.
  links_.error = "Could not open the settings (gnome-control-center): No such file or directory";
  EXPECT_EQ(error(call("open_mic_settings")), *links_.error);
}

// The paste goes the way the desktop's session lets keys go: on a Wayland session they reach only
// X11 windows unless the compositor's keyboard types into every program, which then types instead
// of pasting.
TEST(PasteDeskSessionTest, FollowsTheSessionTheDesktopWasChosenFor) {
  using enum platform::DisplaySession;
  // The session and `keys_reach_wayland` go in, the last two columns are what the desk must say.
  // On Wayland exactly one of those is true: without the compositor's keyboard keys reach X11
  // only, with it the text is typed. X11 and no session set neither.
  const struct {
    platform::DisplaySession session;
    bool keys_reach_wayland;
    bool keys_reach_x11_only;
    bool paste_by_typing;
  } cases[] = {
      {X11, false, false, false},
      {Wayland, false, true, false},
      {Wayland, true, false, true},
      {None, false, false, false},
  };
  for (const auto& c : cases) {
    // The suffix tells the two Wayland rows apart in a failure message.
    SCOPED_TRACE(std::string(platform::session_key(c.session)) + (c.keys_reach_wayland ? " with its keyboard" : ""));
    // A new harness for each row, since the session is given when it is built; no commands are
    // registered because only the desk is read.
    testing::CommandHarness harness{[](CommandRegistry&) {},
                                    {.session = c.session, .keys_reach_wayland = c.keys_reach_wayland}};
    const paste::PasteDesk& desk = harness.areas().paste_desk();
    EXPECT_EQ(desk.keys_reach_x11_only, c.keys_reach_x11_only);
    EXPECT_EQ(desk.paste_by_typing, c.paste_by_typing);
  }
}

}  // namespace
}  // namespace ferrowhistle::commands
