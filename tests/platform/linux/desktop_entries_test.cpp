#include "platform/linux/desktop_entries.h"

#include <gtest/gtest.h>

#include <fstream>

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
  entry(system() / "kde", "kwrite.desktop", "[Desktop Entry]\nType=Application\nName=KWrite\nIcon=/opt/kwrite.png\n");
  entry(system(), "org.gnome.Terminal.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=term\n");
  EXPECT_EQ(icon("Text Editor"), std::optional<std::string>("org.gnome.TextEditor"));
  EXPECT_EQ(icon("gnome-text-editor"), std::optional<std::string>("org.gnome.TextEditor"));
  EXPECT_EQ(icon(" KWrite "), std::optional<std::string>("/opt/kwrite.png"));  // in a sub-folder
  EXPECT_EQ(icon("kwrite"), std::optional<std::string>("/opt/kwrite.png"));    // the file name
  EXPECT_EQ(icon("Gnome-terminal"), std::nullopt);
  EXPECT_EQ(icon("terminal"), std::optional<std::string>("term"));  // case aside
  EXPECT_EQ(icon("Textbearbeitung"), std::nullopt);                 // a translation is not the name
  EXPECT_EQ(icon(""), std::nullopt);
}

TEST_F(DesktopEntriesTest, TheHomeEntryWinsAndBrokenOrHiddenEntriesAreSkipped) {
  entry(system(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=system-icon\n");
  entry(home(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=home-icon\n");
  EXPECT_EQ(icon("Editor"), std::optional<std::string>("home-icon"));

  entry(home(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=home-icon\nHidden=true\n");
  EXPECT_EQ(icon("Editor"), std::optional<std::string>("system-icon"));

  entry(system(), "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nIcon=link\n");
  entry(system(), "noicon.desktop", "[Desktop Entry]\nType=Application\nName=No Icon\n");
  entry(system(), "other.desktop", "[Other Group]\nType=Application\nName=Other\nIcon=other\n");
  EXPECT_EQ(icon("Link"), std::nullopt);
  EXPECT_EQ(icon("No Icon"), std::nullopt);
  EXPECT_EQ(icon("Other"), std::nullopt);
  EXPECT_EQ(desktop_entry_icon("Editor", {temp_.path() / "missing"}), std::nullopt);
}

TEST(ApplicationEntryFolders, FromTheXdgVariables) {
  ::setenv("XDG_DATA_HOME", "/home/u/.data", 1);
  ::setenv("XDG_DATA_DIRS", "/a:relative::/b/", 1);
  EXPECT_EQ(application_entry_folders(),
            (std::vector<std::filesystem::path>{"/home/u/.data/applications", "/a/applications", "/b/applications"}));
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(application_entry_folders().back(), std::filesystem::path("/usr/share/applications"));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace ferrowhistle::platform
