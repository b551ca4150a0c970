/*
 * Checks which desktop program a settings pane starts, and with which argument, by making a
 * temporary folder the whole of PATH and putting small shell scripts there under the real
 * programs' names. Each script records its first argument in a file, which the test polls for
 * instead of expecting it as soon as open returns.
 */
#include "platform/linux/desktop_settings_links.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/eventually.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// A program on PATH that writes its first argument to `record` once it has run.
void write_recording_program(const fs::path& program, const fs::path& record) {
  // The argument is written to a .tmp file and then renamed, so a record that exists is already
  // complete. mv needs its full path because PATH holds only the test's folder.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record.string() << ".tmp\"\n/bin/mv \""
                         << record.string() << ".tmp\" \"" << record.string() << "\"\n";
  fs::permissions(program, fs::perms::owner_all);
}

// Reads a single word, as >> stops at white space; if the record never appears, the expectation
// fails and the result is empty.
std::string recorded_argument(const fs::path& record) {
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(record); }));
  std::ifstream in(record);
  std::string argument;
  in >> argument;
  return argument;
}

// The desktop's settings program, found on PATH; a missing one is a failure, not a success.
TEST(DesktopSettingsLinksTest, OpensTheKnownDesktopsPageOrSaysWhyNot) {
  test::TempFolder temp;
  const char* old_path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = old_path != nullptr ? old_path : "";
  ::setenv("PATH", temp.path().c_str(), 1);

  write_recording_program(temp.path() / "gnome-control-center", temp.path() / "gnome-page");
  DesktopSettingsLinks gnome("ubuntu:GNOME");
  EXPECT_TRUE(gnome.open(SettingsPane::Microphone).has_value());
  EXPECT_EQ(recorded_argument(temp.path() / "gnome-page"), "sound");

  EXPECT_EQ(DesktopSettingsLinks("KDE").open(SettingsPane::Accessibility).error(),
            "The settings could not be opened; open your desktop's settings yourself.");
  EXPECT_EQ(DesktopSettingsLinks("XFCE").open(SettingsPane::Accessibility).error(),
            "Ferrowhistle does not know where this desktop keeps that setting. Please open your desktop's settings "
            "yourself.");

  // The microphone elsewhere: the volume control when installed, otherwise its name.
  EXPECT_EQ(DesktopSettingsLinks("XFCE").open(SettingsPane::Microphone).error(),
            "Ferrowhistle does not know where this desktop keeps the sound settings. Please choose the microphone in "
            "your desktop's sound settings, or install PulseAudio Volume Control (pavucontrol) and use its Input "
            "Devices tab.");
  // Added only now, because the call before it needs the program to be missing; the same request
  // then succeeds.
  write_recording_program(temp.path() / "pavucontrol", temp.path() / "volume-tab");
  EXPECT_TRUE(DesktopSettingsLinks("XFCE").open(SettingsPane::Microphone).has_value());
  EXPECT_EQ(recorded_argument(temp.path() / "volume-tab"), "--tab=4");
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace ferrowhistle::platform
