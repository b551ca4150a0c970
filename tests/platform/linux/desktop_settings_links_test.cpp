#include "platform/linux/desktop_settings_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/eventually.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// The desktop's settings program, found on PATH; a missing one is a failure, not a success.
TEST(DesktopSettingsLinksTest, OpensTheKnownDesktopsPageOrSaysWhyNot) {
  test::TempFolder temp;
  const fs::path record = temp.path() / "page";
  const fs::path program = temp.path() / "gnome-control-center";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record.string() << ".tmp\"\n/bin/mv \""
                         << record.string() << ".tmp\" \"" << record.string() << "\"\n";
  fs::permissions(program, fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  ::setenv("PATH", temp.path().c_str(), 1);

  DesktopSettingsLinks gnome("ubuntu:GNOME");
  EXPECT_TRUE(gnome.open(SettingsPane::Microphone).has_value());
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(record); }));
  std::ifstream in(record);
  std::string page;
  in >> page;
  EXPECT_EQ(page, "sound");

  EXPECT_EQ(DesktopSettingsLinks("KDE").open(SettingsPane::Accessibility).error(),
            "Could not open the settings (systemsettings): No such file or directory");
  EXPECT_EQ(DesktopSettingsLinks("XFCE").open(SettingsPane::Microphone).error(),
            "Ferrowhistle does not know where this desktop keeps that setting. Please open your desktop's settings "
            "yourself.");
  EXPECT_EQ(gnome.open(SettingsPane::InputMonitoring).error(),
            "This desktop has no input monitoring setting: Ferrowhistle needs no permission for it here.");
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace ferrowhistle::platform
