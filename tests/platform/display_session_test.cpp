#include "platform/display_session.h"
#include "platform/shortcut_command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace ferrowhistle::platform {
namespace {

struct SessionCase {
  const char* name;
  std::map<std::string, std::string> environment;
  DisplaySession expected;
};

TEST(DisplaySessionTest, TellsTheSessionFromItsVariables) {
  const SessionCase cases[] = {
      {"wayland session with Xwayland",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       DisplaySession::Wayland},
      {"wayland display without session type",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
       DisplaySession::Wayland},
      {"session type alone", {{"XDG_SESSION_TYPE", "wayland"}}, DisplaySession::Wayland},
      {"x11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, DisplaySession::X11},
      {"bare X display (Xvfb)", {{"DISPLAY", ":99"}}, DisplaySession::X11},
      {"empty wayland display is none", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, DisplaySession::X11},
      {"tty session", {{"XDG_SESSION_TYPE", "tty"}}, DisplaySession::None},
      {"nothing", {}, DisplaySession::None},
  };
  for (const auto& one : cases) {
    const auto found = detect_display_session([&one](const char* name) -> const char* {
      const auto it = one.environment.find(name);
      return it != one.environment.end() ? it->second.c_str() : nullptr;
    });
    EXPECT_EQ(found, one.expected) << one.name;
  }
}

TEST(ShortcutCommandLineTest, NamesTheClientBesideTheProgramQuotedOnlyWhereTheShellNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/ferrowhistle", "/usr/bin/ferrowhistle-ctl --toggle-recording"},
      {"/home/ann/My Apps/ferrowhistle", "'/home/ann/My Apps/ferrowhistle-ctl' --toggle-recording"},
      {"/opt/it's/ferrowhistle", "'/opt/it'\\''s/ferrowhistle-ctl' --toggle-recording"},
      {"/tmp/$(rm -rf ~)/fw", "'/tmp/$(rm -rf ~)/ferrowhistle-ctl' --toggle-recording"},
  };
  for (const auto& [program, expected] : cases) {
    EXPECT_EQ(shortcut_command_line(program, kToggleRecordingArgument), expected) << program;
  }
  // What earlier versions bound: the program itself.
  EXPECT_EQ(program_command_line("/home/ann/My Apps/ferrowhistle", kQuickRecallArgument),
            "'/home/ann/My Apps/ferrowhistle' --quick-recall");
}

}  // namespace
}  // namespace ferrowhistle::platform
