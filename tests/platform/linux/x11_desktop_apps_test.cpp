#include <gtest/gtest.h>

#include <future>
#include <stop_token>
// X11's macros must come after GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x11/x11_desktop_apps.h"
#include "xvfb.h"

using ferrowhistle::platform::X11DesktopApps;

namespace {

// Plays the window manager's part: names the active window on the root window.
void set_active_window(Display* display, Window window) {
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const unsigned long value = window;
  XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(display, False);
}

TEST(X11DesktopAppsTest, FrontmostNamesTheActiveWindowsApplication) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto apps = X11DesktopApps::open(server.display().c_str());
  ASSERT_NE(apps, nullptr);
  EXPECT_FALSE(apps->frontmost()) << "no window manager has named an active window";

  Display* other = XOpenDisplay(server.display().c_str());
  ASSERT_NE(other, nullptr);
  const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XClassHint hint{const_cast<char*>("notes"), const_cast<char*>("Notes")};
  XSetClassHint(other, window, &hint);
  const unsigned long pid = 4242;
  XChangeProperty(other, window, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  set_active_window(other, window);
  const auto front = apps->frontmost();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->name, "Notes");
  EXPECT_EQ(front->pid, 4242);

  // The active window closes before its properties are read: X answers BadWindow, which must not
  // end the program.
  XDestroyWindow(other, window);
  XSync(other, False);
  EXPECT_FALSE(apps->frontmost());
  set_active_window(other, 0x3fffff);
  EXPECT_FALSE(apps->frontmost());
  XCloseDisplay(other);
}

// The active window's changes wake a waiting caller, and a stop ends the wait without one.
TEST(X11DesktopAppsTest, AWaitForTheFrontEndsWithANewActiveWindowOrAStop) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto apps = X11DesktopApps::open(server.display().c_str());
  ASSERT_NE(apps, nullptr);
  Display* other = XOpenDisplay(server.display().c_str());
  ASSERT_NE(other, nullptr);

  std::stop_source never;
  auto woken = std::async(std::launch::async, [&] { return apps->wait_for_front_change(never.get_token()); });
  set_active_window(other, DefaultRootWindow(other));
  EXPECT_TRUE(woken.get());

  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] { return apps->wait_for_front_change(stop.get_token()); });
  stop.request_stop();
  EXPECT_TRUE(stopped.get());
  XCloseDisplay(other);
}

}  // namespace
