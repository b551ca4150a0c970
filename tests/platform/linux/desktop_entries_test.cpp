/*
 * Checks how a program's icon and name are found in desktop entries, and which folders are
 * searched. The fixture writes entries into a home and a system folder under one temporary folder
 * and hands them to the lookups home first; writing the same file again replaces its text, so a
 * test can change an entry between two lookups. One test wraps in-memory apps in EntryNamedApps to
 * see entry names take the place of reported ones, and the last works on the process's own XDG
 * variables, which it unsets afterwards.
 */
#include "platform/linux/desktop_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/linux/entry_named_apps.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

class DesktopEntriesTest : public ::testing::Test {
 protected:
  void entry(const std::filesystem::path& folder, const std::string& file, const std::string& text) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / file) << text;
  }
  std::filesystem::path home() { return temp_.path() / "home"; }
  std::filesystem::path system() { return temp_.path() / "system"; }
  std::optional<std::string> icon(const std::string& name) { return desktop_entry_icon(name, {home(), system()}); }

  ferrowhistle::test::TempFolder temp_;
};

TEST_F(DesktopEntriesTest, MatchesByNameWindowClassOrFileName) {
  entry(system(), "org.gnome.TextEditor.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Textbearbeitung\nIcon=org.gnome.TextEditor\n"
        "StartupWMClass=gnome-text-editor\n");
  // The sub-folder is made by entry(), and its Icon is a path, expected back unchanged just like a
  // themed name.
  entry(system() / "kde", "kwrite.desktop", "[Desktop Entry]\nType=Application\nName=KWrite\nIcon=/opt/kwrite.png\n");
  entry(system(), "org.gnome.Terminal.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=term\n");
  EXPECT_EQ(icon("Text Editor"), std::optional<std::string>("org.gnome.TextEditor"));
  EXPECT_EQ(icon("gnome-text-editor"), std::optional<std::string>("org.gnome.TextEditor"));
  EXPECT_EQ(icon(" KWrite "), std::optional<std::string>("/opt/kwrite.png"));  // in a sub-folder
  EXPECT_EQ(icon("kwrite"), std::optional<std::string>("/opt/kwrite.png"));    // the file name
  // The entry is called Terminal and its file org.gnome.Terminal: neither equals Gnome-terminal,
  // even with case aside, and a near match does not count.
  EXPECT_EQ(icon("Gnome-terminal"), std::nullopt);
  EXPECT_EQ(icon("terminal"), std::optional<std::string>("term"));  // case aside
  EXPECT_EQ(icon("Textbearbeitung"), std::nullopt);                 // a translation is not the name
  EXPECT_EQ(icon(""), std::nullopt);
}

TEST_F(DesktopEntriesTest, TheHomeEntryWinsAndBrokenOrHiddenEntriesAreSkipped) {
  entry(system(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=system-icon\n");
  entry(home(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=home-icon\n");
  EXPECT_EQ(icon("Editor"), std::optional<std::string>("home-icon"));

  // A hidden home entry drops out without masking the system's entry of the same file name, so the
  // lookup falls through to system-icon.
  entry(home(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=home-icon\nHidden=true\n");
  EXPECT_EQ(icon("Editor"), std::optional<std::string>("system-icon"));

  // Each of the three lacks one thing a match needs: the Application type, an icon, and the
  // [Desktop Entry] group around its keys.
  entry(system(), "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nIcon=link\n");
  entry(system(), "noicon.desktop", "[Desktop Entry]\nType=Application\nName=No Icon\n");
  entry(system(), "other.desktop", "[Other Group]\nType=Application\nName=Other\nIcon=other\n");
  EXPECT_EQ(icon("Link"), std::nullopt);
  EXPECT_EQ(icon("No Icon"), std::nullopt);
  EXPECT_EQ(icon("Other"), std::nullopt);
  EXPECT_EQ(desktop_entry_icon("Editor", {temp_.path() / "missing"}), std::nullopt);
}

TEST_F(DesktopEntriesTest, NamesAProgramAsItsEntryDoes) {
  // No Icon line here or in the entries below: a name is found without one, unlike the icon lookup
  // above.
  entry(system(), "claim-notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Claim Notes\nName[de]=Schadennotizen\nStartupWMClass=Gtk_field.py\n");
  entry(system(), "org.gnome.Terminal.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\n");
  entry(system(), "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nStartupWMClass=gone\n");
  entry(system(), "nameless.desktop", "[Desktop Entry]\nType=Application\nStartupWMClass=nameless\n");
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Gtk_field.py", "Claim Notes"},  // the window's class
      {"gtk_field.py", "Claim Notes"},  // the accessibility bus's spelling
      {"Gnome-terminal", std::nullopt},
      {"org.gnome.Terminal", "Terminal"},
      {"gone", std::nullopt},
      {"nameless", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [reported, named] : cases) {
    EXPECT_EQ(desktop_entry_name(reported, {home(), system()}), named) << reported;
  }
}

TEST_F(DesktopEntriesTest, TheFrontProgramAndAnyRunningOneCarryTheEntrysName) {
  entry(system(), "claim-notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Claim Notes\nStartupWMClass=Gtk_field.py\n");
  auto desktop = std::make_unique<MemoryDesktopApps>();
  // Taken before the move below: apps owns the object from then on, and the test can still reach
  // it through this reference.
  MemoryDesktopApps& running = *desktop;
  running.launch({"Gtk_field.py", 41});
  running.launch({"xterm", 42});
  running.bring_to_front(41);
  EntryNamedApps apps(std::move(desktop), std::make_shared<DesktopEntryNames>(std::vector{home(), system()}));
  ASSERT_TRUE(apps.frontmost());
  EXPECT_EQ(apps.frontmost()->name, "Claim Notes");
  EXPECT_EQ(apps.frontmost()->pid, 41);
  EXPECT_EQ(apps.running_app_name(41), std::optional<std::string>("Claim Notes"));
  EXPECT_EQ(apps.running_app_name(42), std::optional<std::string>("xterm"));  // no entry: as reported
  // Nothing was launched with pid 43, so there is no reported name to fall back on either.
  EXPECT_EQ(apps.running_app_name(43), std::nullopt);
  apps.activate(42);
  EXPECT_EQ(apps.frontmost()->name, "xterm");

  // An entry installed while the program runs names the program from then on.
  entry(home(), "xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm Console\n");
  EXPECT_EQ(apps.frontmost()->name, "XTerm Console");
}

TEST(ApplicationEntryFolders, FromTheXdgVariables) {
  ::setenv("XDG_DATA_HOME", "/home/u/.data", 1);
  ::setenv("XDG_DATA_DIRS", "/a:relative::/b/", 1);
  // Of the four parts of /a:relative::/b/ the relative and the empty one are dropped, and the
  // trailing slash of /b/ does not show in the result.
  EXPECT_EQ(application_entry_folders(),
            (std::vector<std::filesystem::path>{"/home/u/.data/applications", "/a/applications", "/b/applications"}));
  ::unsetenv("XDG_DATA_DIRS");
  // Unset, the variable gives way to the default data folders, of which /usr/share comes last.
  EXPECT_EQ(application_entry_folders().back(), std::filesystem::path("/usr/share/applications"));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace ferrowhistle::platform
