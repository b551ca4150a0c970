/*
 * Checks which display session a set of environment variables means, and which command line a
 * shortcut is given for a program's path. The session cases answer lookups from a map, so the
 * machine's own variables are not passed in. The command line cases start with plain paths and
 * their quoting; the last test builds two small installs on disk, because there the answer depends
 * on where symbolic links lead.
 */
#include "platform/display_session.h"
#include "platform/shortcut_command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

struct SessionCase {
  const char* name;
  // A variable left out of the map is unset, which is not the same as one set to an empty string.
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
      // Null means unset, as with getenv. The empty WAYLAND_DISPLAY case gives a non-null pointer
      // to an empty string, and X11 must still win there.
      return it != one.environment.end() ? it->second.c_str() : nullptr;
    });
    EXPECT_EQ(found, one.expected) << one.name;
  }
}

TEST(ShortcutCommandLineTest, NamesTheClientBesideTheProgramQuotedOnlyWhereTheShellNeedsIt) {
  // Only the folder of the program's path is kept: /tmp/$(rm -rf ~)/fw still gives
  // ferrowhistle-ctl. A quote inside a path closes the quoting, adds an escaped quote and opens it
  // again.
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

// An install links the client from its "bin" folder: the shortcut names that link, the one the user
// knows, and the client beside the program only when the link leads to another program's client.
TEST(ShortcutCommandLineTest, NamesTheClientByItsLinkInTheInstallsBinFolder) {
  namespace fs = std::filesystem;
  const test::TempFolder temp;
  const fs::path installed = temp.path() / "usr" / "lib" / "ferrowhistle";
  const fs::path other = temp.path() / "opt" / "ferrowhistle";
  for (const fs::path& folder : {installed, other, temp.path() / "usr" / "bin", temp.path() / "opt" / "bin"}) {
    fs::create_directories(folder);
  }
  // Both clients hold the same bytes, so their content cannot tell them apart.
  for (const fs::path& folder : {installed, other}) std::ofstream(folder / "ferrowhistle-ctl") << "#!/bin/sh\n";
  fs::create_symlink("../lib/ferrowhistle/ferrowhistle-ctl", temp.path() / "usr" / "bin" / "ferrowhistle-ctl");
  // Sits in the bin folder next to the second install but leads to the first one's client, so the
  // second install must not be given this link.
  fs::create_symlink(installed / "ferrowhistle-ctl", temp.path() / "opt" / "bin" / "ferrowhistle-ctl");

  // Expected unquoted, which holds only while the temporary folder's path needs no quoting.
  EXPECT_EQ(shortcut_command_line(installed / "ferrowhistle", kQuickRecallArgument),
            (temp.path() / "usr" / "bin" / "ferrowhistle-ctl").string() + " --quick-recall");
  EXPECT_EQ(shortcut_command_line(other / "ferrowhistle", kQuickRecallArgument),
            (other / "ferrowhistle-ctl").string() + " --quick-recall");
}

}  // namespace
}  // namespace ferrowhistle::platform
