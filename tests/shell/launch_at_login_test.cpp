/*
 * Tests the desktop entry that starts the program at login, from the quoting of its Exec line to
 * its contents, its error reports and its location. The fixture tests pass LaunchAtLogin an
 * explicit path under a temporary folder, so the real autostart folder stays untouched. The path
 * lookup is tested apart, by changing environment variables of the whole process.
 */
#include "shell/launch_at_login.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;

TEST(DesktopExecLine, QuotesTheProgramAndEscapesWhatDesktopEntriesReserve) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // The expected values are raw strings, so every backslash seen is in the output. A quote, dollar
  // sign or backtick gains two backslashes and one backslash becomes four, because an entry's
  // value is unescaped first as a string and then as a quoted argument. A percent sign is doubled,
  // since a single one starts a field code.
  const Case cases[] = {
      {"/opt/ferrowhistle/ferrowhistle", R"("/opt/ferrowhistle/ferrowhistle" --autostart)"},
      {"/home/a b/app", R"("/home/a b/app" --autostart)"},
      {"/x/\"q\"", R"("/x/\\"q\\"" --autostart)"},
      {"/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`" --autostart)"},
      {"/x/back\\slash", R"("/x/back\\\\slash" --autostart)"},
      {"/x/100%", R"("/x/100%%" --autostart)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktop_exec_line(c.program), std::optional<std::string>(c.exec)) << c.program;
  }
  // Control characters such as newline and tab give no line at all instead of an escaped one.
  EXPECT_EQ(desktop_exec_line("/x/new\nline"), std::nullopt);
  EXPECT_EQ(desktop_exec_line("/x/tab\there"), std::nullopt);
}

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  // With an empty root the entry paths would be relative to the working directory; a fatal failure
  // here skips the test body.
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  test::TempFolder temp_;
  // Initialised from temp_, so it must stay declared after it.
  const fs::path root_ = temp_.path();
};

TEST_F(LaunchAtLoginTest, EnableWritesAnEntryThatStartsTheProgramWithTheAutostartArgument) {
  const fs::path entry = root_ / "autostart" / "com.ferrowhistle.insurance.desktop";
  LaunchAtLogin item(entry, "/opt/fw/ferrowhistle", "Ferrowhistle Insurance");

  EXPECT_EQ(item.is_enabled(), false);
  ASSERT_TRUE(item.enable().has_value());
  EXPECT_EQ(item.is_enabled(), true);

  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Ferrowhistle Insurance\n"
            "Exec=\"/opt/fw/ferrowhistle\" --autostart\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_FALSE(fs::exists(entry.string() + ".part"));

  // Enabling again replaces the entry; disabling removes it, also when it is already gone.
  ASSERT_TRUE(item.enable().has_value());
  ASSERT_TRUE(item.disable().has_value());
  EXPECT_EQ(item.is_enabled(), false);
  EXPECT_TRUE(item.disable().has_value());
}

TEST_F(LaunchAtLoginTest, FailuresAreReportedNotSwallowed) {
  // A regular file under the folder's name blocks enable() even for root, which permission bits
  // would not.
  std::ofstream(root_ / "autostart") << "a file where the folder should be";
  LaunchAtLogin blocked(root_ / "autostart" / "x.desktop", "/opt/fw/ferrowhistle", "Ferrowhistle");
  // One sentence that names the folder to check; the system's words are the log's.
  const auto refused = blocked.enable();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Launch at login could not be turned on; check that the folder " +
                                 (root_ / "autostart").string() + " can be written to, then try again.");

  // Without an entry path even is_enabled() returns an error, not false.
  LaunchAtLogin homeless(std::nullopt, "/opt/fw/ferrowhistle", "Ferrowhistle");
  EXPECT_FALSE(homeless.is_enabled().has_value());
  EXPECT_FALSE(homeless.enable().has_value());
  EXPECT_FALSE(homeless.disable().has_value());

  LaunchAtLogin unquotable(root_ / "y.desktop", "/opt/new\nline", "Ferrowhistle");
  EXPECT_FALSE(unquotable.enable().has_value());
  EXPECT_FALSE(fs::exists(root_ / "y.desktop"));
}

TEST(LaunchAtLoginPath, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv(), which may invalidate the pointer from getenv().
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/fw-config", 1);
  EXPECT_EQ(LaunchAtLogin::entry_path("com.ferrowhistle.insurance"),
            fs::path("/tmp/fw-config/autostart/com.ferrowhistle.insurance.desktop"));
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", "/tmp/fw-home", 1);
  EXPECT_EQ(LaunchAtLogin::entry_path("id"), fs::path("/tmp/fw-home/.config/autostart/id.desktop"));
  // Only tested for null here, which tells an unset variable from an empty one.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace ferrowhistle::shell
