// Spoken shortcuts in a take: markers in, expansions out, and the database read in between.
#include "services/expander/spoken_shortcuts.h"

#include <gtest/gtest.h>

#include "services/expander/snippet_rows.h"
#include "services/storage/open_database.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::expander {
namespace {

using ferrowhistle::testing::LogCapture;

// Follows a spoken shortcut through a take in two steps. The first replaces "insert" plus a name
// with a short marker and puts the finished expansion in a list; the second swaps the markers for
// the list's entries once the text has been through its other passes. The list and the text must
// therefore travel together. The early tests hand in their shortcuts directly, and the database
// fixture at the end checks which stored rows are loaded and that a failed read leaves the
// dictation as it was.
const PlaceholderSources kNoClipboard{[] { return LocalClockReading{2026, 3, 5, 4, 15, 7}; }, nullptr};

// Runs both steps back to back, with no pass in between and an empty starting list, so a case
// shows only what matching and filling do.
std::string spoken(std::string_view text, const std::vector<SpokenShortcut>& shortcuts) {
  auto inserted = insert_spoken_shortcuts(text, shortcuts, {}, kNoClipboard);
  return fill_shortcut_placeholders(inserted.placeholders, inserted.text);
}

// Stands for the clean-up passes between the two steps: they change the words around the marker.
std::string middle_pass(std::string text) {
  for (char& c : text) {
    if (c == 'p') c = 'P';
  }
  return text;
}

TEST(SpokenShortcuts, InsertAndANameBecomeTheExpansionInTheFinishedText) {
  // The order is deliberate. "discharge" stands before "Discharge summary" to show that the longer
  // name wins wherever it stands, and "Alpha" before "alpha" to show that the first of two equal
  // names is used.
  const std::vector<SpokenShortcut> shortcuts = {
      {"signature", "Kind regards, Dr. Smith."},
      {"discharge", "DISCHARGE"},
      {"Discharge summary", "SUMMARY"},
      {"Dr. Smith", "John Smith"},
      {"heading", "Findings:"},
      {"section", "Plan\n"},
      {"Alpha", "first"},
      {"alpha", "second"},
      {"vitals", "BP {bp}, HR {pulse}"},
  };
  // A line break after "insert" prevents a match, and a full stop inside "discharge. summary"
  // leaves only the shorter name to match. Punctuation after the name depends on how the expansion
  // ends: a dictated colon merges with the one in "Findings:", and the comma after "Plan\n" is
  // dropped with the next word capitalised. In the last case the second "insert" ends the first
  // shortcut's values, so pulse 72 fills only the second.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"insert signature", "Kind regards, Dr. Smith."},
      {"please insert signature.", "please Kind regards, Dr. Smith."},
      {"insert discharge summary now", "SUMMARY now"},
      {"insert discharge now", "DISCHARGE now"},
      {"Insert, signature", "Kind regards, Dr. Smith."},
      {"insert\nsignature", "insert\nsignature"},
      {"insert dr. smith", "John Smith"},
      {"insert discharge. summary", "DISCHARGE. summary"},
      {"insert", "insert"},
      {"reinsert signature", "reinsert signature"},
      {"insert heading: cough.", "Findings: cough."},
      {"insert heading.", "Findings:."},
      {"insert section, and then rest", "Plan\n And then rest"},
      {"insert alpha", "first"},
      {"insert vitals 120 over 80 pulse 72 stable", "BP 120/80, HR 72 stable"},
      {"insert vitals pulse 500", "BP ___, HR ___ pulse 500"},
      {"insert vitals 130 over 85 insert vitals pulse 72", "BP 130/85, HR ___ BP ___, HR 72"},
  };
  for (const auto& [dictated, finished] : cases) EXPECT_EQ(spoken(dictated, shortcuts), finished) << dictated;
}

TEST(SpokenShortcuts, TheMarkerCrossesTheMiddlePassesUntouched) {
  const std::vector<SpokenShortcut> shortcuts = {{"signature", "Kind regards, pat."}};
  auto inserted = insert_spoken_shortcuts("please insert signature.", shortcuts, {}, kNoClipboard);
  // A marker is the byte 0x02, one byte of 0x10 plus the entry's position in the list, and 0x03.
  // Entry 0 is thus 0x10, and the second entry, further down, is 0x11.
  EXPECT_EQ(inserted.text, "please \x02\x10\x03.");
  // The pass capitalises the "p" of "please" but not that of "pat", because the expansion is
  // waiting in the list and not in the text.
  EXPECT_EQ(fill_shortcut_placeholders(inserted.placeholders, middle_pass(inserted.text)), "Please Kind regards, pat.");

  // Entries already in the list (a spelled word) keep their markers; the new one follows them.
  auto after = insert_spoken_shortcuts("insert signature", shortcuts, {"x"}, kNoClipboard);
  EXPECT_EQ(after.text, "\x02\x11\x03");
  EXPECT_EQ(after.placeholders.size(), 2U);
}

TEST(SpokenShortcuts, AMarkerWithoutAnEntryIsDroppedWithOneWarning) {
  LogCapture log;
  // 0x15 points at position 5 of a list with one entry, so that marker vanishes and leaves the
  // spaces around it; 0x10 is position 0 and is filled.
  EXPECT_EQ(fill_shortcut_placeholders({"one"}, "a \x02\x15\x03 b \x02\x10\x03"), "a  b one");
  EXPECT_EQ(log.count(spdlog::level::warn, "Spoken shortcuts: unmatched placeholder dropped"), 1);
  // Broken markers, with no position or no end byte, lose their control bytes while the ordinary
  // text next to them stays.
  EXPECT_EQ(fill_shortcut_placeholders({"one"}, "a \x02x \x02\x03 \x02\x10"), "a x  ");
  // An empty list returns the text untouched, control bytes included.
  EXPECT_EQ(fill_shortcut_placeholders({}, "a \x02\x15\x03"), "a \x02\x15\x03");
}

// Gives each test a database of its own in a temporary folder. Members are destroyed in reverse
// order, so slot_ lets go of the connection before folder_ goes; keep folder_ declared first.
class StoredShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = storage::open_database(folder_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db) << db.error().display();
    slot_ = std::make_shared<DatabaseSlot::element_type>(std::move(*db));
  }
  void add(std::string trigger, std::string expansion, std::string spoken_name, bool enabled = true) {
    auto db = slot_->lock();
    auto insert = SnippetInsert::prepare(**db, OnTriggerTaken::Fail);
    ASSERT_TRUE(insert);
    database::ExpanderSnippet row = new_snippet_id_and_time(std::move(trigger), std::move(expansion), "general", true);
    row.enabled = enabled;
    row.spoken_name = std::move(spoken_name);
    ASSERT_TRUE(insert->run(row));
  }

  test::TempFolder folder_;
  DatabaseSlot slot_;
};

TEST_F(StoredShortcuts, OnlyEnabledShortcutsWithASpokenNameAreLoadedInTriggerOrder) {
  add(";sig", "Regards", "Signature");
  add(";addr", "1 Main St", "");
  add(";off", "off", "disabled one", false);
  add(";a", "first", "the Address");
  // The rows went in as ";sig", ";addr", ";off", ";a", so this order comes from sorting by
  // trigger. The row without a spoken name and the disabled one are left out.
  EXPECT_EQ(load_spoken_shortcuts(slot_),
            (std::vector<SpokenShortcut>{{"the Address", "first"}, {"Signature", "Regards"}}));
  // This list, unlike the one loaded for a take, includes the disabled shortcut, and its names are
  // normalised.
  EXPECT_EQ(spoken_shortcut_names(**slot_->lock()),
            (std::vector<std::string>{"the address", "disabled one", "signature"}));

  LogCapture log;
  auto result = apply_spoken_shortcuts("insert signature", slot_, true, {}, kNoClipboard);
  EXPECT_EQ(fill_shortcut_placeholders(result.placeholders, result.text), "Regards");
  EXPECT_TRUE(log.contains(spdlog::level::info, "Spoken shortcuts: 1 inserted"));

  // The third argument switches the feature: with false the same words pass through and no entry
  // is made.
  auto off = apply_spoken_shortcuts("insert signature", slot_, false, {}, kNoClipboard);
  EXPECT_EQ(off.text, "insert signature");
  EXPECT_TRUE(off.placeholders.empty());
}

TEST_F(StoredShortcuts, AMissingConnectionOrAFailedReadGivesNoShortcuts) {
  {
    // The inner scope releases the lock before the loader needs the same slot.
    auto db = slot_->lock();
    ASSERT_TRUE((*db)->execute("DROP TABLE expander_snippets"));
  }
  LogCapture log;
  EXPECT_TRUE(load_spoken_shortcuts(slot_).empty());
  EXPECT_EQ(log.count_containing("Could not load spoken shortcuts: "), 1U);
  *slot_->lock() = nullptr;
  // The slot now holds a null connection, which must also give an empty list and leave the
  // dictated words in place.
  EXPECT_TRUE(load_spoken_shortcuts(slot_).empty());
  EXPECT_EQ(apply_spoken_shortcuts("insert signature", slot_, true, {}, kNoClipboard).text, "insert signature");
}

}  // namespace
}  // namespace ferrowhistle::expander
