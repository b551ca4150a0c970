// The one choice of how the program reaches the desktop, made for real in three sessions: no
// display, an X11 one (a private Xvfb) and a wlroots Wayland one (a private headless sway). No
// facility is ever missing: what a session does not offer is there as its unavailable stand-in.
// The session bus is one that does not exist, so that no desktop service of this machine answers.
#include <gtest/gtest.h>

#include "platform/linux/linux_desktop.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_program.h"
#include "headless_sway.h"
#include "platform/desktop_apps.h"
#include "platform/desktop_services.h"
#include "platform/global_shortcuts.h"
#include "platform/synthetic_keys.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_tray.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "xvfb.h"

namespace ferrowhistle::platform {
namespace {

// Members are built in declaration order and torn down in reverse, so temp_ stands first: the
// three ScopedEnv values are made from its path. The memory fakes belong to the fixture and the
// desktop refers to them, so a test keeps the desktop in a local that ends before the fixture
// does.
class LinuxDesktopTest : public ::testing::Test {
 protected:
  // An inherited WAYLAND_DISPLAY would lead to the compositor of whoever runs the tests; with it
  // gone, a test reaches one only by setting the variable itself.
  LinuxDesktopTest() { ::unsetenv("WAYLAND_DISPLAY"); }

  // The kind of session is an argument, while the display itself is found through the environment,
  // so each test sets or clears DISPLAY and WAYLAND_DISPLAY before it calls this. The reader path
  // decides whether PDFs can be read: one that leads nowhere leaves desktop.pdfs null.
  std::unique_ptr<LinuxDesktop> open(DisplaySession session, std::filesystem::path reader) {
    return open_linux_desktop(ShellFacilities{.shell = shell_,
                                              .dialogs = dialogs_,
                                              .app_icons = icons_,
                                              .launch_at_login = autostart_,
                                              .window_clipboard =
                                                  [this] {
                                                    // Ownership goes to the caller; the fixture keeps a
                                                    // bare pointer, only to compare addresses while the
                                                    // desktop is alive.
                                                    auto clipboard = std::make_unique<MemoryClipboard>();
                                                    window_clipboard_ = clipboard.get();
                                                    return clipboard;
                                                  },
                                              .window_clipboard_needs_focus = false},
                              LinuxDesktopRequest{.session = session,
                                                  .current_desktop = "",
                                                  .name = {"org.ferrowhistle.test", "Ferrowhistle"},
                                                  .portal_shortcuts = {},
                                                  .app_data_folder = temp_.path() / "data",
                                                  .secrets_folder = temp_.path() / "secrets",
                                                  .document_reader = {std::move(reader), [] { return false; }, {}},
                                                  .audio = nullptr});
  }

  test::TempFolder temp_;
  test::ScopedEnv home_{"HOME", temp_.path().string()};
  test::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp_.path() / "no-bus").string()};
  // Accessibility has a bus address of its own, so turning the session bus away would not be
  // enough.
  test::ScopedEnv accessibility_bus_{"AT_SPI_BUS_ADDRESS", "unix:path=" + (temp_.path() / "no-bus").string()};
  MemoryShell shell_;
  MemoryDialogs dialogs_;
  MemoryAppIcons icons_;
  MemoryLaunchAtLogin autostart_;
  // Stays null as long as the factory in open() has not been run.
  Clipboard* window_clipboard_ = nullptr;
};

TEST_F(LinuxDesktopTest, WithoutADisplayEveryFacilityIsThereAndFailsPlainly) {
  // ScopedEnv gives the variable a value, and an empty DISPLAY is still a set one, so it is
  // removed altogether after the guard is made.
  test::ScopedEnv no_display{"DISPLAY", ""};
  ::unsetenv("DISPLAY");
  const auto linux_desktop = open(DisplaySession::None, temp_.path() / "no-such-reader");
  Desktop& desktop = linux_desktop->desktop();
  EXPECT_EQ(linux_desktop->routes().shortcuts, "unavailable");
  EXPECT_EQ(linux_desktop->routes().keys, "unavailable");
  EXPECT_EQ(linux_desktop->routes().clipboard, "window");
  EXPECT_FALSE(linux_desktop->routes().document_reading);

  EXPECT_EQ(desktop.shortcuts.runner(), ShortcutRunner::Nobody);
  // Typing with no route returns false instead of crashing or claiming success, so the caller can
  // tell that nothing was typed.
  EXPECT_FALSE(desktop.keys.type_unicode("Claim 4471"));
  EXPECT_FALSE(desktop.apps.frontmost());
  EXPECT_FALSE(desktop.accessibility.can_reach_other_programs());
  EXPECT_FALSE(desktop.keys_reach_wayland);
  EXPECT_FALSE(desktop.offers_custom_shortcuts);
  EXPECT_EQ(desktop.pdfs, nullptr) << "without the helper each PDF says it cannot be read here";
  EXPECT_EQ(&desktop.clipboard, window_clipboard_);
  EXPECT_EQ(&desktop.dialogs, &dialogs_);
  EXPECT_EQ(&desktop.shell, &shell_);
}

TEST_F(LinuxDesktopTest, OnAnX11SessionKeysAndShortcutsGoThroughTheXServer) {
  // Declared before the desktop so that it is destroyed after it: the X connection closes while
  // its server still runs.
  testing::Xvfb xvfb;
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  test::ScopedEnv display{"DISPLAY", xvfb.display()};
  // Unlike the other tests, this one passes the helper's real path, which is why document_reading
  // is true and pdfs is not null below.
  const auto linux_desktop = open(DisplaySession::X11, FW_DOCUMENT_READER);
  Desktop& desktop = linux_desktop->desktop();
  EXPECT_EQ(linux_desktop->routes().shortcuts, "x11");
  EXPECT_EQ(linux_desktop->routes().keys, "x11");
  EXPECT_EQ(linux_desktop->routes().clipboard, "window");
  EXPECT_TRUE(linux_desktop->routes().document_reading);
  EXPECT_EQ(desktop.shortcuts.runner(), ShortcutRunner::Program);
  EXPECT_TRUE(desktop.accessibility.can_reach_other_programs()) << "XTEST is there";
  EXPECT_NE(desktop.pdfs, nullptr);
  EXPECT_FALSE(desktop.keys_reach_wayland);
  EXPECT_TRUE(desktop.input_events.read()) << "the X server counts every key and button";
}

TEST_F(LinuxDesktopTest, OnAWlrootsSessionTheCompositorTypesAndHoldsTheClipboard) {
  // Only a missing sway skips the test; one that is installed but does not start fails it at the
  // next assertion.
  if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
  testing::HeadlessSway sway;
  ASSERT_TRUE(sway.running()) << "the headless sway did not start";
  // The socket is a full path, which Wayland clients use as it is, so XDG_RUNTIME_DIR can point to
  // a different folder without hiding the compositor.
  test::ScopedEnv wayland{"WAYLAND_DISPLAY", sway.socket()};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", sway.client_runtime().string()};
  ::unsetenv("DISPLAY");
  const auto linux_desktop = open(DisplaySession::Wayland, temp_.path() / "no-such-reader");
  Desktop& desktop = linux_desktop->desktop();
  EXPECT_EQ(linux_desktop->routes().shortcuts, "unavailable") << "no portal on this bus, no X display";
  EXPECT_EQ(linux_desktop->routes().keys, "virtual keyboard");
  EXPECT_EQ(linux_desktop->routes().clipboard, "data control");
  EXPECT_TRUE(desktop.keys_reach_wayland);
  EXPECT_TRUE(desktop.accessibility.can_reach_other_programs());
  // The clipboard is the compositor's, not the window's. This also holds when the window factory
  // never ran and the pointer is still null, so the route's name above is what tells which
  // clipboard was chosen.
  EXPECT_NE(&desktop.clipboard, window_clipboard_);
}

// A Wayland session runs an X server for older programs, which sees only the input that reaches
// its own windows: its counts would call a field of any other program untouched, so none are taken.
TEST_F(LinuxDesktopTest, OnAWaylandSessionTheXServerBesideItCountsNoInput) {
  if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
  testing::HeadlessSway sway;
  ASSERT_TRUE(sway.running()) << "the headless sway did not start";
  testing::Xvfb xvfb;
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  test::ScopedEnv wayland{"WAYLAND_DISPLAY", sway.socket()};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", sway.client_runtime().string()};
  // DISPLAY names a working X server, so an empty reading below comes from the choice made for a
  // Wayland session and not from the lack of a server to ask.
  test::ScopedEnv display{"DISPLAY", xvfb.display()};
  const auto linux_desktop = open(DisplaySession::Wayland, temp_.path() / "no-such-reader");
  EXPECT_FALSE(linux_desktop->desktop().input_events.read());
}

// At login the desktop portal often starts after the program: the virtual keyboard types meanwhile,
// and the portal's keyboard once the portal gives a session.
TEST_F(LinuxDesktopTest, OnAWlrootsSessionAPortalStartingLaterTakesTheKeysOver) {
  if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
  testing::HeadlessSway sway;
  ASSERT_TRUE(sway.running()) << "the headless sway did not start";
  test::ScopedEnv wayland{"WAYLAND_DISPLAY", sway.socket()};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", sway.client_runtime().string()};
  ::unsetenv("DISPLAY");
  // A bus that runs but has no portal yet differs from the fixture's address where no bus exists:
  // there the route is plain "virtual keyboard", here it leaves room for a portal still to come.
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto linux_desktop = open(DisplaySession::Wayland, temp_.path() / "no-such-reader");
  Desktop& desktop = linux_desktop->desktop();
  EXPECT_EQ(linux_desktop->routes().keys, "virtual keyboard until the desktop portal's keyboard");
  EXPECT_TRUE(desktop.keys_reach_wayland);
  EXPECT_TRUE(desktop.accessibility.can_reach_other_programs()) << "the virtual keyboard types meanwhile";

  const auto record = temp_.path() / "portal.jsonl";
  testing::ChildProgram portal(FW_PORTAL_STANDIN, {record.string()});
  ASSERT_EQ(portal.first_line(), "ready");
  // Another process writes the record, so the file is opened and read anew on each call; while it
  // does not exist yet the text is empty and the answer is false.
  const auto portal_typed = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), {}).find("NotifyKeyboardKeycode") != std::string::npos;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The keys are posted again and again because one pair sent before the change would go to the
  // virtual keyboard and never reach the record. Each press is followed by its release, so no key
  // stays down. With 20 ms between rounds there are at most about 500 of them.
  while (!portal_typed() && std::chrono::steady_clock::now() < until) {
    // Meanwhile the virtual keyboard takes them (and refuses them with no window to focus).
    (void)desktop.keys.post({Key::V, true, {.command = true}});
    (void)desktop.keys.post({Key::V, false, {.command = true}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reads the record once more, so a key noted during the last pause still counts after the
  // deadline.
  EXPECT_TRUE(portal_typed()) << "the portal's keyboard took the keys over";
}

}  // namespace
}  // namespace ferrowhistle::platform
