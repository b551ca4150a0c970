/*
 * Checks the wording of the tray texts on their own, then the whole menu, flattened to one line so
 * that order, ids, ticks and disabled items are compared together. The menu tests share a
 * database, a recording flag and an auto-paste flag, which they change before asking the tray for
 * a menu. They get it in two ways: built directly from figures passed in, or sent to an in-memory
 * icon after the tray has read the figures from the database. An icon has to be installed before a
 * menu can be inspected the second way.
 */
#include "services/tray/tray_menu.h"

#include <gtest/gtest.h>

#include "core/periodic.h"
#include "dictionary_fixture.h"
#include "services/dictionary/vocab_sets.h"
#include "services/library/history.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_tray.h"
#include "util/time_text.h"

namespace ferrowhistle::tray {
namespace {

using platform::TrayMenuItem;
using Kind = TrayMenuItem::Kind;

// "id=text" for items, "-" for separators, "[title: …]" for a submenu, "(off)" for disabled
// items and "[x]" for checked ones: the whole menu on one line.
std::string describe(const std::vector<TrayMenuItem>& items) {
  // A submenu is described by the same function, so its items are also joined with " | " and only
  // the brackets show where it ends. A disabled submenu would look like an enabled one, since
  // "(off)" is added to text and check items alone.
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += " | ";
    switch (item.kind) {
      case Kind::Separator:
        out += "-";
        break;
      case Kind::Submenu:
        out += "[" + item.text + ": " + describe(item.items) + "]";
        break;
      case Kind::Text:
      case Kind::Check:
        // An unticked check item gets "[ ] ", which tells it apart from a plain text item.
        if (item.kind == Kind::Check) out += item.checked ? "[x] " : "[ ] ";
        out += item.id + "=" + item.text;
        if (!item.enabled) out += " (off)";
        break;
    }
  }
  return out;
}

// Spaces are trimmed and at most 40 characters are kept; the dots appear only when something was
// cut, so 40 letters stay whole and 41 become 40 plus "...". A text of spaces alone is not treated
// as missing: it trims to nothing and shows as a pair of quotes.
TEST(TrayTexts, PreviewOfTheNewestTranscription) {
  const std::string forty(40, 'a');
  // Each é takes two bytes in UTF-8, so these 40 characters fill 80 bytes. A limit counted in
  // bytes would cut the text after 20 of them.
  const std::string forty_letters = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "é";
    return text;
  }();
  const struct {
    std::optional<std::string> newest;
    std::string expected;
  } cases[] = {
      {std::nullopt, "No transcriptions yet"},
      {std::string(), "No transcriptions yet"},
      {std::string("   "), "\"\""},
      {"  " + forty + "\n", "\"" + forty + "\""},
      {forty + "b", "\"" + forty + "...\""},
      {forty_letters + "ü", "\"" + forty_letters + "...\""},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(preview_text(c.newest), c.expected);
}

// Minutes are rounded before they are split into hours: 59.5 becomes 60 and so "1h", with the zero
// minutes left out. 64,326 is 1,072 × 60 + 6. Negative values, NaN and a number far beyond the
// 64-bit integer range all show as "0 min".
TEST(TrayTexts, TimeSaved) {
  const struct {
    double minutes;
    std::string expected;
  } cases[] = {{0.4, "0 min"}, {0.5, "1 min"}, {59.4, "59 min"},        {59.5, "1h"},          {61, "1h 1m"},
               {125, "2h 5m"}, {-3, "0 min"},  {std::nan(""), "0 min"}, {1e300 * 10, "0 min"}, {64'326, "1,072h 6m"}};
  for (const auto& c : cases) EXPECT_EQ(time_saved_text(c.minutes), c.expected) << c.minutes;
}

// Counts in the tray are written as in the main window: grouped, and singular for one.
TEST(TrayTexts, CountsGroupedAndSingularForOne) {
  // A negative count shows as zero, and zero takes the plural "days". Only the streak has a word
  // that changes with the number.
  const struct {
    std::int64_t count;
    std::string words;
    std::string streak;
  } cases[] = {
      {0, "Words today: 0", "Streak: 0 days"},
      {1, "Words today: 1", "Streak: 1 day"},
      {5'097, "Words today: 5,097", "Streak: 5,097 days"},
      {4'340, "Words today: 4,340", "Streak: 4,340 days"},
      {100'001, "Words today: 100,001", "Streak: 100,001 days"},
      {-2, "Words today: 0", "Streak: 0 days"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words_today_text(c.count), c.words) << c.count;
    EXPECT_EQ(streak_text(c.count), c.streak) << c.count;
  }
}

// The members are built in the order they are declared, so both flags exist before `tray_`
// receives them and outlive it on destruction. The tests change the flags afterwards and expect
// the tray to see the new values.
class TrayMenuTest : public dictionary::testing::DatabaseTest {
 protected:
  void SetUp() override {
    // The base class has to set up first, since `exec` needs its database. Emptying the table then
    // leaves the figures to depend only on what a test saves.
    DatabaseTest::SetUp();
    exec("DELETE FROM transcriptions");
  }

  // Needs no icon. Figures and flags come from the arguments, but the vocabulary sets and the
  // update line still come from the database and from the tray itself.
  std::string menu_now(bool recording = false, TrayFigures figures = {}, bool auto_paste = true) {
    return describe(tray_.build_tray_menu(recording, figures, auto_paste).items);
  }
  std::shared_ptr<platform::MemoryTrayIcon> install_icon() {
    auto icon = std::make_shared<platform::MemoryTrayIcon>();
    tray_.set_icon(icon);
    return icon;
  }
  void save_transcription(const std::string& text) {
    database::TranscriptionRecord record;
    // A fresh id for each call makes the upsert add a row; a repeated id would replace the earlier
    // text and spoil the word totals.
    record.id = "id-" + std::to_string(++saved_);
    record.text = text;
    record.source = "microphone";
    record.duration_ms = 60'000;
    record.audio_length_secs = 60;
    // The current time places the record in today's figures.
    record.created_at = time_text::now_rfc3339_utc();
    record.updated_at = record.created_at;
    ASSERT_TRUE(library::upsert_transcription(db(), record).has_value());
  }
  Guarded<bool> is_recording_{false};
  std::atomic<bool> auto_paste_{true};
  Tray tray_{state_->db, is_recording_, auto_paste_};
  int saved_ = 0;
};

// With no update known and no vocabulary sets stored, both parts are left out entirely instead of
// being shown empty or disabled.
TEST_F(TrayMenuTest, TheFirstMenu) {
  EXPECT_EQ(menu_now(),
            "status=Ready (off) | last-transcription=No transcriptions yet (off) | words-today=Words today: 0 (off) | "
            "time-saved=Time saved: 0 min (off) | streak=Streak: 0 days (off) | - | toggle-auto-paste=Auto-paste: ON | "
            "- | toggle=Start Recording | show=Show Ferrowhistle | quit=Quit");
}

// The state line says "Ready" only when a press would record, and otherwise what is missing; a take
// recording says so whatever else.
TEST_F(TrayMenuTest, TheStateLineSaysWhetherAPressRecords) {
  struct Case {
    const char* name;
    PressReadiness readiness;
    bool recording;
    std::string_view status;
  };
  const Case cases[] = {
      {"a press records", PressReadiness::Records, false, "Ready"},
      {"no speech engine", PressReadiness::NoEngine, false, kEngineNotReadyStatus},
      {"a model loaded, no microphone", PressReadiness::NoMicrophone, false, kNoMicrophoneStatus},
      {"recording", PressReadiness::Records, true, "Recording..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Readiness is asked through a callback given to the constructor, so each case needs its own
    // tray instead of the fixture's. The callback refers to `c`, which lives as long as this pass
    // of the loop.
    Tray tray(state_->db, is_recording_, auto_paste_, [&c] { return c.readiness; });
    const auto icon = std::make_shared<platform::MemoryTrayIcon>();
    tray.set_icon(icon);
    ASSERT_TRUE(tray.update_tray_status(c.recording));
    EXPECT_EQ(icon->last_text("status"), c.status);
    // The button text follows the recording state alone: it stays "Start Recording" even when the
    // status line says that a press would not record.
    EXPECT_EQ(icon->last_text("toggle"), c.recording ? "Stop Recording" : "Start Recording");
  }
}

TEST_F(TrayMenuTest, RecordingFiguresSetsAndUpdate) {
  // The sets are inserted in the opposite order to the one expected below, so a menu that kept
  // insertion order would fail.
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('b claims', 0, 'now'), ('Auto', 1, 'now')");
  ASSERT_TRUE(tray_.set_update_available("  2.4.0 "));
  EXPECT_EQ(menu_now(true, {std::string("Hello there"), 1234, 61, 1}, false),
            "update=Update available: 2.4.0 | - | status=Recording... (off) | "
            "last-transcription=\"Hello there\" (off) | words-today=Words today: 1,234 (off) | "
            "time-saved=Time saved: 1h 1m (off) | streak=Streak: 1 day (off) | - | "
            "toggle-auto-paste=Auto-paste: OFF | [Vocabulary sets: [x] vocab-set:Auto=Auto | "
            "[ ] vocab-set:b claims=b claims] | - | toggle=Stop Recording | show=Show Ferrowhistle | quit=Quit");
  // A version of nothing but whitespace counts as no version and takes the earlier update line
  // away, so the menu begins with the status item again.
  ASSERT_TRUE(tray_.set_update_available(" \t "));
  EXPECT_EQ(menu_now().substr(0, 6), "status");
}

TEST_F(TrayMenuTest, WithoutADatabaseTheFiguresAreZeroAndThereAreNoSets) {
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('Auto', 1, 'now')");
  save_transcription("kept");
  // The database goes away only after a set and a transcription were stored, so the zeros and the
  // absent submenu come from the lost connection and not from empty tables.
  state_->db->set(nullptr);
  const TrayFigures figures = load_tray_stats(state_->db);
  EXPECT_EQ(figures.newest_text, std::nullopt);
  EXPECT_EQ(figures.words_today, 0);
  EXPECT_EQ(menu_now(false, figures).find("Vocabulary sets"), std::string::npos);
}

TEST_F(TrayMenuTest, RebuildsReadTodaysFiguresAndTheNewestText) {
  const auto icon = install_icon();
  save_transcription("one two three");
  save_transcription("four five");
  ASSERT_TRUE(tray_.rebuild_tray_menu());
  // Three words and two words add up to the 5 expected here, and one day with transcriptions makes
  // a streak of 1.
  const std::string shown = describe(icon->last_menu()->items);
  EXPECT_NE(shown.find("Words today: 5"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Streak: 1 day (off)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"four five\""), std::string::npos) << shown;
}

// The menu shows the core's Auto-paste setting as it stands at each rebuild.
TEST_F(TrayMenuTest, TheAutoPasteFlagAndTheTakeState) {
  const auto icon = install_icon();
  auto_paste_.store(false);
  ASSERT_TRUE(tray_.rebuild_tray_menu());
  EXPECT_NE(describe(icon->last_menu()->items).find("Auto-paste: OFF"), std::string::npos);
  auto_paste_.store(true);
  // A status update sends a complete new menu, so it also picks up the changed auto-paste flag.
  ASSERT_TRUE(tray_.update_tray_status(false));
  EXPECT_NE(describe(icon->last_menu()->items).find("Auto-paste: ON"), std::string::npos);
  auto_paste_.store(false);

  // `is_recording_` is still false here, so the argument decides what a status update shows. A
  // plain rebuild has no such argument and reads the flag, as the last step checks.
  ASSERT_TRUE(tray_.update_tray_status(true));  // whatever the core's own take state
  const std::string shown = describe(icon->last_menu()->items);
  EXPECT_NE(shown.find("Recording..."), std::string::npos);
  EXPECT_NE(shown.find("Stop Recording"), std::string::npos);
  is_recording_.set(true);
  ASSERT_TRUE(tray_.rebuild_tray_menu());
  EXPECT_NE(describe(icon->last_menu()->items).find("toggle=Stop Recording"), std::string::npos);
}

TEST_F(TrayMenuTest, UpdateVersionIsStoredAndCleared) {
  const auto icon = install_icon();
  // Setting or clearing the version sends a menu by itself; no separate rebuild is needed.
  ASSERT_TRUE(tray_.set_update_available(std::string("3.0")));
  EXPECT_EQ(icon->last_menu()->items.front().text, "Update available: 3.0");
  ASSERT_TRUE(tray_.set_update_available(std::nullopt));
  EXPECT_EQ(icon->last_menu()->items.front().id, "status");
}

// Without an icon a rebuild succeeds and does nothing. Once the icon refuses, both ways of sending
// a menu return its message behind the same prefix.
TEST_F(TrayMenuTest, NoIconIsQuietAndARefusedMenuIsReported) {
  EXPECT_TRUE(tray_.rebuild_tray_menu());
  const auto icon = install_icon();
  icon->fail_with("no tray");
  EXPECT_EQ(tray_.rebuild_tray_menu().error(), "Failed to set tray menu: no tray");
  EXPECT_EQ(tray_.update_tray_status(false).error(), "Failed to set tray menu: no tray");
}

TEST_F(TrayMenuTest, TheMenuFollowsSetChangesTheDictionaryAnnounces) {
  const auto icon = install_icon();
  platform::MemoryShell shell;
  tray_.follow_vocab_set_changes(shell);
  exec("INSERT INTO vocab_sets (name, active, created_at) VALUES ('Auto', 1, 'now')");
  shell.emit_all(kSystemWakeEvent);  // another event: no menu
  // Installing the icon and subscribing send no menu either, so the one found later must come from
  // the set change.
  EXPECT_FALSE(icon->last_menu().has_value());
  dictionary::notify_vocab_sets_changed(shell);
  // The wake event is entry 0, so the announcement is entry 1; the size is asserted first to keep
  // that index in range.
  ASSERT_EQ(shell.events().size(), 2u);
  EXPECT_EQ(shell.events()[1].name, "vocab-sets-changed");
  EXPECT_NE(describe(icon->last_menu()->items).find("[x] vocab-set:Auto=Auto"), std::string::npos);
  icon->fail_with("gone");
  // The refused menu must not disturb the sender: the event is still recorded as the third.
  dictionary::notify_vocab_sets_changed(shell);  // only dropped
  EXPECT_EQ(shell.events().size(), 3u);
}

}  // namespace
}  // namespace ferrowhistle::tray
