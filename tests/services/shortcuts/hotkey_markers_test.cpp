/*
 * Checks how running instances tell each other which shortcut they hold: each writes a small JSON
 * marker named after its pid, and a search of the folder names the other products holding the same
 * shortcut. Shortcuts are compared in a normalised spelling, and a marker counts only while its
 * heartbeat is recent and its process lives. The search gets its own pid, the clock and the
 * process check from a ConflictProbe, so the fixture can set time and live processes by hand. The
 * last test alone asks the real system.
 */
#include "services/shortcuts/hotkey_markers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace ferrowhistle::hotkeys;

namespace {

// Spellings of one grab normalise alike: CommandOrControl is Control here, Enter is Return.
TEST(HotkeyMarkerTest, NormalisedShortcutsCompareAsTheyAreRegistered) {
  // Modifiers are put in alphabetical order with the key last, and repeats collapse:
  // "ctrl+control+alt+K" becomes "alt+ctrl+k". Fn is dropped, and a text with no names in it gives
  // an empty string.
  const struct {
    const char* text;
    const char* normalised;
  } cases[] = {
      {"CommandOrControl+Shift+Space", "ctrl+shift+space"},
      {"CmdOrCtrl+Shift+Space", "ctrl+shift+space"},
      {"Ctrl+Shift+Space", "ctrl+shift+space"},
      {"shift + control + SPACE", "ctrl+shift+space"},
      {"cmd + shift + space", "shift+super+space"},
      {"Shift+Super+Space", "shift+super+space"},
      {"Cmd+Shift+Spacebar", "shift+super+space"},
      {"Cmd+Fn+Space", "super+space"},
      {"Cmd+Shift+Return", "shift+super+return"},
      {"Cmd+Shift+Enter", "shift+super+return"},
      {"ctrl+control+alt+K", "alt+ctrl+k"},
      {"Option+Shift+F2", "alt+shift+f2"},
      {" + ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_marker_hotkey(c.text), c.normalised) << c.text;
}

TEST(HotkeyMarkerTest, MarkerJsonIsCompactInOrderAndReadsLeniently) {
  const Marker marker{42, "Ferrowhistle Insurance", "CommandOrControl+Shift+Space", 1700000000};
  const std::string text = marker_json(marker);
  // Compared as exact text, so the order of the fields and the absence of blanks are part of what
  // is checked.
  EXPECT_EQ(
      text,
      R"({"pid":42,"product":"Ferrowhistle Insurance","hotkey":"CommandOrControl+Shift+Space","heartbeat":1700000000})");
  EXPECT_TRUE(parse_marker(text));
  // Reading is looser than writing: keys may come in any order, unknown ones are ignored, and
  // blanks may follow. The next line shows that a plain array in field order is accepted too.
  EXPECT_TRUE(parse_marker(R"({"heartbeat":1,"extra":[1],"hotkey":"a","product":"p","pid":7} )"));
  EXPECT_TRUE(parse_marker(R"([7,"p","a",1])"));
  // In turn: no heartbeat, pid given twice, a negative pid, a pid of 2^32 (one more than 32 bits
  // hold), text after the object, and a pid written as a string.
  for (const char* bad :
       {R"({"pid":7,"product":"p","hotkey":"a"})", R"({"pid":7,"pid":8,"product":"p","hotkey":"a","heartbeat":1})",
        R"({"pid":-7,"product":"p","hotkey":"a","heartbeat":1})",
        R"({"pid":4294967296,"product":"p","hotkey":"a","heartbeat":1})",
        R"({"pid":7,"product":"p","hotkey":"a","heartbeat":1} x)",
        R"({"pid":"7","product":"p","hotkey":"a","heartbeat":1})"}) {
    EXPECT_FALSE(parse_marker(bad)) << bad;
  }
}

class ConflictTest : public ::testing::Test {
 protected:
  // An empty path would make the markers land in the working directory. A fatal failure here keeps
  // the test body from running.
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  void put(const Marker& marker) { write_hotkey_marker(folder_, marker); }
  // Goes round write_hotkey_marker, to place names and contents that a Marker could not produce.
  void put_raw(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  // This instance is pid 100. Both functions read the fixture's members when they are called, so a
  // test may change now_ or alive_ first, but the probe must not outlive the fixture.
  ConflictProbe probe() {
    return ConflictProbe{100, [this] { return now_; }, [this](std::uint32_t pid) { return alive_.contains(pid); }};
  }

  ferrowhistle::test::TempFolder temp_;
  // Initialised from temp_, which therefore has to be declared before it.
  const fs::path folder_ = temp_.path();
  // Markers written as raw JSON repeat this number as their heartbeat to count as fresh, so the
  // two must change together.
  std::uint64_t now_ = 1'000'000;
  std::set<std::uint32_t> alive_{100, 200, 201, 300, 400};
};

TEST_F(ConflictTest, ReportsLiveOtherInstancesWithTheSameShortcutOnce) {
  put({100, "Mine", "ctrl+shift+space", now_});  // own pid: never reported
  put({200, "Ferrowhistle Legal", "Ctrl+Shift+Space", now_ - 3});
  put({201, "Ferrowhistle Legal", "control + shift + space", now_});     // same product twice
  put({300, "Ferrowhistle Finance", "Super+Shift+Space", now_});         // other shortcut here
  put({400, "Ferrowhistle Healthcare", "Ctrl+Shift+Space", now_ - 21});  // not fresh, not stale
  put({500, "Ferrowhistle", "Ctrl+Shift+Space", now_ - 15});             // process gone
  put_raw(".json", R"({"pid":9,"product":"Hidden","hotkey":"ctrl+shift+space","heartbeat":1000000})");
  // Both markers of the Legal product match once normalised, and their shared name is listed a
  // single time.
  EXPECT_EQ(find_hotkey_conflicts(folder_, "CommandOrControl+Shift+Space", probe()),
            std::vector<std::string>{"Ferrowhistle Legal"});
  // Neither marker is reported, yet both stay: 21 s is too old to count but too young to delete,
  // and a process that has gone does not by itself remove its marker.
  EXPECT_TRUE(fs::exists(folder_ / "400.json"));
  EXPECT_TRUE(fs::exists(folder_ / "500.json"));
}

TEST_F(ConflictTest, DeletesStaleMarkersButKeepsUnreadableOnes) {
  // The limit is exact: at 121 s a marker is deleted, at 120 s it is kept. The third file has no
  // heartbeat, so no age can be told and it is left alone.
  put({500, "Ferrowhistle", "Cmd+Shift+Space", now_ - 121});
  put({501, "Ferrowhistle", "Cmd+Shift+Space", now_ - 120});
  put_raw("502.json", R"({"pid":502,"product":"p","hotkey":"Cmd+Shift+Space"})");
  EXPECT_TRUE(find_hotkey_conflicts(folder_, "Cmd+Shift+Space", probe()).empty());
  EXPECT_FALSE(fs::exists(folder_ / "500.json"));
  EXPECT_TRUE(fs::exists(folder_ / "501.json"));
  EXPECT_TRUE(fs::exists(folder_ / "502.json"));
}

TEST_F(ConflictTest, MissingFolderGivesNothingAndCreatesNothing) {
  const fs::path missing = folder_ / "absent";
  EXPECT_TRUE(find_hotkey_conflicts(missing, "Cmd+Shift+Space", probe()).empty());
  EXPECT_FALSE(fs::exists(missing));
  // Unlike the search, writing creates the folder. The temporary is gone afterwards, leaving the
  // finished marker alone.
  write_hotkey_marker(missing, {1, "p", "Cmd+K", 1});
  EXPECT_TRUE(fs::exists(missing / "1.json"));
  EXPECT_FALSE(fs::exists(missing / "1.tmp"));
}

TEST_F(ConflictTest, TheTemporaryIsNeverWrittenThroughALink) {
  const fs::path victim = folder_ / "victim";
  std::ofstream(victim) << "keep";
  // Takes the name the writer uses for its temporary. Opening that name in the ordinary way would
  // follow the link and overwrite the victim's content.
  fs::create_symlink(victim, folder_ / "7.tmp");
  write_hotkey_marker(folder_, {7, "p", "Cmd+K", 1});
  std::stringstream victim_content;
  victim_content << std::ifstream(victim).rdbuf();
  EXPECT_EQ(victim_content.str(), "keep");
  // symlink_status looks at the entry itself; a plain status would follow a link and report the
  // file behind it as regular.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ / "7.json")));
  std::stringstream marker;
  marker << std::ifstream(folder_ / "7.json").rdbuf();
  EXPECT_EQ(parse_marker(marker.str())->pid, 7u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "7.tmp")));
}

TEST_F(ConflictTest, FifosLinksAndOversizedFilesAmongTheMarkersAreSkippedWithoutWaiting) {
  put({200, "Ferrowhistle Legal", "Cmd+Shift+Space", now_});
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test. The
  // link to /dev/zero on the next line leads to data without an end.
  ASSERT_EQ(::mkfifo((folder_ / "300.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "301.json");
  const std::string padded = R"({"pid":201,"product":"Padded","hotkey":"Cmd+Shift+Space","heartbeat":1000000})";
  // Trailing blanks are valid, the heartbeat is fresh, the pid is alive and the shortcut matches,
  // so size is what keeps "Padded" out of the result.
  put_raw("201.json", padded + std::string(5000, ' '));
  fs::create_symlink(folder_ / "200.json", folder_ / "202.json");
  alive_.insert({201, 202});

  EXPECT_EQ(find_hotkey_conflicts(folder_, "Cmd+Shift+Space", probe()), std::vector<std::string>{"Ferrowhistle Legal"});
  for (const char* name : {"300.json", "301.json", "201.json", "202.json"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder_ / name))) << name << " is left in place";
  }
}

TEST(HotkeyProbeTest, OnlySinglePositivePidsAreProbed) {
  const auto probe = system_conflict_probe();
  EXPECT_TRUE(probe.process_alive(static_cast<std::uint32_t>(::getpid())));
  // To kill, pid 0 means the caller's whole process group, so asking about it would succeed
  // without naming a process.
  EXPECT_FALSE(probe.process_alive(0));
  EXPECT_FALSE(probe.process_alive(0xFFFFFFFFu));  // would be kill(-1, 0)
  // As a signed 32-bit pid this is negative, which kill takes as a process group.
  EXPECT_FALSE(probe.process_alive(0x80000000u));
}

}  // namespace
