// The window, overlay, tray and help commands as the pages call them, through the dispatcher.
#include <gtest/gtest.h>

#include <future>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "dictionary_fixture.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/paste/paste_state.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"
#include "support/declared_answers.h"
#include "support/eventually.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_tray.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// Each test sends a command by name with JSON arguments through a real dispatcher, then checks
// both the answer and what reached the in-memory shell, icon store or tray. The commands answer
// through a callback, and the fixture turns that into a plain return value by waiting on a future.
// The desktop and areas are built on the fakes and the task runtime, so those members are declared
// first and destroyed last.
class UiCommandsTest : public dictionary::testing::DatabaseTest {
 protected:
  // The dispatcher takes over the registry by move, so both command families are registered before
  // it is built.
  UiCommandsTest() : runtime_(2, 2) {
    CommandRegistry registry;
    register_ui_commands(registry);
    register_help_commands(registry);
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  // Blocks until the command answers. The promise is shared because a promise can't be copied and
  // the callback may outlive the dispatch call. There is no timeout, and a second answer would
  // make set_value throw, so a command has to answer exactly once.
  CommandAnswer call(std::string name, json args = json::object()) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }
  // Returns the body as raw JSON text, so an empty result is compared with the four letters null
  // and a string keeps its quotes.
  std::string ok(std::string name, json args = json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }

  platform::MemoryShell shell_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryAppIcons icons_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {.apps = &apps_, .app_icons = &icons_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(UiCommandsTest, WindowCommands) {
  EXPECT_EQ(ok("toggle_window"), "null");
  EXPECT_TRUE(shell_.is_window_visible(platform::kMainWindow));
  EXPECT_EQ(ok("hide_window"), "null");
  EXPECT_FALSE(shell_.is_window_visible(platform::kMainWindow));
  // Set only after the successful hide above. The shell's own message has to come back unchanged
  // as the body of the failed answer.
  shell_.fail_hide(platform::kMainWindow, "The window cannot be hidden.");
  const CommandAnswer refused = call("hide_window");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, "The window cannot be hidden.");
  EXPECT_EQ(ok("ensure_backend_ready"), "null");
}

TEST_F(UiCommandsTest, OverlayResultReadsItsArguments) {
  // A null copied counts as false, while the omitted reason and note reach the overlay script as
  // null. targetApp is passed on under the shorter key app.
  EXPECT_EQ(ok("overlay_result", {{"success", true}, {"words", 7}, {"targetApp", "Editor"}, {"copied", nullptr}}),
            "null");
  EXPECT_EQ(shell_.scripts(platform::kOverlayWindow).back(),
            R"(setResult({"ok":true,"words":7,"app":"Editor","reason":null,"copied":false,"note":null}))");
  // words is required and can't be negative: leaving it out names the missing key, and -1 is
  // refused.
  EXPECT_EQ(call("overlay_result", {{"success", true}}).body, "command overlay_result missing required key words");
  EXPECT_FALSE(call("overlay_result", {{"success", true}, {"words", -1}}).ok);
  EXPECT_EQ(ok("overlay_processing"), "null");
  EXPECT_EQ(ok("hide_overlay"), "null");
  EXPECT_EQ(shell_.scripts(platform::kOverlayWindow).back(), "setHidden()");
}

TEST_F(UiCommandsTest, AppIconsAsDataUrlsOrNull) {
  icons_.add("Editor", {0xff});
  // The single byte 0xff splits into the six-bit values 63 and 48, which base64 writes as / and w,
  // followed by two padding signs.
  EXPECT_EQ(ok("get_app_icon", {{"appName", "Editor"}}), R"("data:image/png;base64,/w==")");
  EXPECT_EQ(ok("get_app_icon", {{"appName", "Nothing Like It"}}), "null");
  // An unknown application and a 201-character name both answer null instead of failing.
  EXPECT_EQ(ok("get_app_icon", {{"appName", std::string(201, 'x')}}), "null");
}

TEST_F(UiCommandsTest, TrayCommandsRebuildTheMenu) {
  auto icon = std::make_shared<platform::MemoryTrayIcon>();
  areas_.tray().set_icon(icon);
  EXPECT_TRUE(areas_.tray().auto_paste_on());
  // The flag is the core's Auto-paste setting, which also rebuilds the menu on the blocking pool.
  EXPECT_EQ(ok("update_tray_dashboard", {{"autoPasteOn", false}}), "null");
  EXPECT_FALSE(areas_.paste().auto_paste_enabled.load());
  // The rebuild runs on another thread and may finish after the answer has arrived, so the test
  // waits for the second menu before reading its text.
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return icon->menus().size() == 2; }));
  EXPECT_EQ(icon->last_text("toggle-auto-paste"), "Auto-paste: OFF");
  // A null autoPasteOn leaves the setting as it was, here still off.
  EXPECT_EQ(ok("update_tray_dashboard", {{"autoPasteOn", nullptr}}), "null");
  EXPECT_FALSE(areas_.tray().auto_paste_on());
  EXPECT_EQ(ok("update_tray_status", {{"recording", true}}), "null");
  EXPECT_EQ(icon->last_menu()->items.front().text, "Recording...");
  EXPECT_EQ(ok("set_update_available", {{"version", "9.9"}}), "null");
  // The update notice takes the first place in the menu, ahead of the recording status. A null
  // version removes it and the status item is first again.
  EXPECT_EQ(icon->last_menu()->items.front().text, "Update available: 9.9");
  EXPECT_EQ(ok("set_update_available", {{"version", nullptr}}), "null");
  EXPECT_EQ(icon->last_menu()->items.front().id, "status");
  // Two menus existed after the first command, and the four later calls bring the total to 2 + 4 =
  // 6.
  EXPECT_EQ(icon->menus().size(), 6u);
}

// No downloads server is configured in this build: nothing is fetched and the answers say so.
TEST_F(UiCommandsTest, HelpWithoutADownloadsServer) {
  // The default of false makes a manifest without the offline key fail here too.
  EXPECT_EQ(json::parse(ok("help_manifest")).value("offline", false), true);
  const CommandAnswer video = call("help_video_url", {{"id", "intro"}, {"edition", "insurance"}});
  EXPECT_FALSE(video.ok);
  EXPECT_EQ(video.body, "unavailable");
  // Only the capital letter differs from the call above, yet the answer changes from unavailable
  // to not_found, so the id is judged before the lack of a server matters.
  EXPECT_EQ(call("help_video_url", {{"id", "Intro"}, {"edition", "insurance"}}).body, "not_found");
}

}  // namespace
}  // namespace ferrowhistle::commands
