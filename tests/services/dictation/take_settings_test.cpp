// The shortcut take's settings in the core's store (a real database file) and the notice that ends
// a shortcut take.
#include <gtest/gtest.h>

#include "platform/platform_words.h"
#include "services/database/meta.h"
#include "services/dictation/shortcut_take.h"
#include "services/dictation/stored_take_settings.h"
#include "services/dictation/take_failures.h"
#include "services/dictation/take_notice.h"
#include "services/dictation/transcription_save.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_desk.h"
#include "support/database_fixture.h"
#include "util/edition.h"

namespace ferrowhistle::dictation {
namespace {

using database::testing::open_fresh;

// The pages' form as a user who kept two programs' modes would have stored it.
const nlohmann::json kPageForm = {
    {"removeFillers", true},
    {"autoPunctuate", false},
    {"snippetExpansion", true},
    {"speakerDiarization", false},
    {"autoSave", true},
    {"autoCopy", false},
    {"speakerCount", 3},
    {"spellAddToDictionary", true},
    {"notifications", false},
    {"appModes",
     {{{"appName", "Microsoft Word"},
       {"label", "Reports"},
       {"overrides", {{"autoCopy", true}, {"removeFillers", false}}}},
      {{"appName", "Slack"}, {"overrides", nlohmann::json::object()}}}},
};

// Gives each test a database file in a temporary folder of its own, so nothing one test stores can
// be found by the next.
class StoredTakeSettingsTest : public ::testing::Test {
 protected:
  // Declared before the database because the database's initialiser needs the folder's path.
  // Members are destroyed in reverse order, so the file is closed before its folder goes.
  database::testing::TempFolder temp_;
  std::unique_ptr<database::Database> db_ = open_fresh(temp_.path() / "store.db");
};

// Sends the pages' form through JSON, settings, database file and back. The loaded value has two
// layers: the outer one says whether reading worked, the inner one whether anything was stored.
TEST_F(StoredTakeSettingsTest, WhatThePagesStoredComesBackWholeAfterReopening) {
  auto loaded = load_take_settings(*db_);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded) << "nothing stored yet, so the pages hand theirs over";

  auto settings = take_settings_from_json(kPageForm);
  ASSERT_TRUE(settings);
  ASSERT_TRUE(store_take_settings(*db_, *settings));
  // Closing comes first because the assignment alone would open the second connection while the
  // old one still lived. What is loaded afterwards can then come only from the file.
  db_.reset();
  db_ = open_fresh(temp_.path() / "store.db");

  loaded = load_take_settings(*db_);
  ASSERT_TRUE(loaded && *loaded);
  // Comparing the whole JSON catches a member lost or renamed in either direction, and also that
  // the mode without a label gains none and its empty overrides stay an object.
  EXPECT_EQ(nlohmann::json(to_json(**loaded)), kPageForm);
  // The mode reaches the take aimed at the program, by a name it goes by elsewhere too.
  const auto word = resolve_take_settings(**loaded, "winword");
  // The Word mode's overrides win over the general values: autoCopy goes from false to true and
  // removeFillers from true to false. The speaker count is not overridden, so the general 3 stays.
  EXPECT_TRUE(word.auto_copy);
  EXPECT_EQ(word.stop.remove_fillers, false);
  EXPECT_EQ(word.stop.speaker_count, 3u);
  // No stored mode fits this program, so the general values apply unchanged.
  const auto other = resolve_take_settings(**loaded, "Terminal");
  EXPECT_FALSE(other.auto_copy);
  EXPECT_EQ(other.stop.remove_fillers, true);
}

TEST_F(StoredTakeSettingsTest, AClosedLibraryOrADamagedValueGivesTheDefaults) {
  const TakeSettings defaults;
  // This default depends on the edition being built, so the expectation is computed instead of
  // written as a fixed value.
  EXPECT_EQ(defaults.defaults.auto_punctuate, edition::kEdition == "general");
  EXPECT_TRUE(defaults.notifications);

  // A slot into which no database was put; asking it for the settings must still give a complete
  // set.
  auto slot = std::make_shared<DatabaseSlot::element_type>();
  EXPECT_EQ(nlohmann::json(to_json(current_take_settings(slot))), nlohmann::json(to_json(defaults)));

  // The first value is not JSON at all; the other two parse, but as an array and a string where an
  // object is needed.
  for (const char* stored : {"{not json", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(database::set_meta_value(*db_, kTakeSettingsKey, stored));
    const auto loaded = load_take_settings(*db_);
    // A damaged value still counts as stored: the inner optional is filled with the defaults,
    // unlike the empty one of a database that never had settings.
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(nlohmann::json(to_json(**loaded)), nlohmann::json(to_json(defaults)));
  }
}

// Runs each outcome through shortcut_take_notice with the setting and the window's state. The two
// kinds of notice follow different switches: a finished text needs notifications on and ignores
// the window, while a failure ignores the setting and is silent only when the window is in front.
TEST(TakeNoticeTest, SaysWhatThePagesSaidAndOnlyWhenTheyDid) {
  // Five characters over the limit, so the notice keeps 80 of them and adds three dots.
  const std::string long_text(85, 'a');
  const std::string typing_error =
      "Could not paste: typing into other apps needs " + std::string(platform::words::kTypingNeeds.view());
  // An empty notice means that nothing may be shown.
  struct Case {
    const char* name;
    ShortcutTakeOutcome outcome;
    bool notifications_on;
    bool in_front;
    std::optional<platform::Notice> notice;
  };
  // These helpers build on one another, so a case can stack conditions: copied wraps
  // typing_failed, which wraps failed, and not_saved takes any finished outcome.
  const auto text = [](std::string said) {
    ShortcutTakeOutcome outcome;
    outcome.text = std::move(said);
    return outcome;
  };
  const auto failed = [](std::string error) {
    ShortcutTakeOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
  };
  // The failure kind makes the notice show the accessibility sentence in place of the error text.
  const auto typing_failed = [&failed](std::string error) {
    ShortcutTakeOutcome outcome = failed(std::move(error));
    outcome.paste_failure = paste::PasteFailureKind::TypingUnavailable;
    return outcome;
  };
  // With the text on the clipboard the error's own words are kept, since they tell the user where
  // the text is.
  const auto copied = [&typing_failed](std::string error) {
    ShortcutTakeOutcome outcome = typing_failed(std::move(error));
    outcome.copied = true;
    return outcome;
  };
  // On a pasted text this warning becomes the whole body under the product's title; on a failed
  // take it follows the error after a space.
  const auto not_saved = [](ShortcutTakeOutcome outcome) {
    outcome.not_saved = std::string(kHistoryFullWarning);
    return outcome;
  };
  const std::string product(edition::product_name());
  const Case cases[] = {
      {"a text", text("Roof claim approved."), true, false,
       platform::Notice{"Transcription Complete", "Roof claim approved."}},
      {"a text with the window in front", text("Roof claim approved."), true, true,
       platform::Notice{"Transcription Complete", "Roof claim approved."}},
      {"notifications off", text("Roof claim approved."), false, false, std::nullopt},
      {"a long text is cut at 80 characters", text(long_text), true, false,
       platform::Notice{"Transcription Complete", std::string(80, 'a') + "..."}},
      {"scratch that or a voice command: no text", text(""), true, false, std::nullopt},
      {"a failure", failed("No speech detected"), true, false, platform::Notice{product, "No speech detected"}},
      {"a failure with notifications off", failed("No speech detected"), false, false,
       platform::Notice{product, "No speech detected"}},
      {"a failure shown on Home", failed("No speech detected"), true, true, std::nullopt},
      {"a technical failure", failed("The model file is missing"), true, false,
       platform::Notice{product, std::string(kCouldNotStart)}},
      {"typing unavailable", typing_failed(typing_error), true, false,
       platform::Notice{product, std::string(paste::kAccessibilityRequired)}},
      {"typing unavailable, the text on the clipboard", copied(typing_error + " The whole text is on your clipboard."),
       true, false, platform::Notice{product, typing_error + " The whole text is on your clipboard."}},
      // A text that was pasted but is not in the history is told whatever the setting, as a failure.
      {"a text not saved", not_saved(text("Roof claim approved.")), false, false,
       platform::Notice{product, std::string(kHistoryFullWarning)}},
      {"a text not saved, the window in front", not_saved(text("Roof claim approved.")), false, true, std::nullopt},
      {"a failure, its text not saved", not_saved(failed("No speech detected")), true, false,
       platform::Notice{product, "No speech detected " + std::string(kHistoryFullWarning)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notice = shortcut_take_notice(c.outcome, c.notifications_on, c.in_front);
    // Must stop the test on a mismatch, because the lines below read both notices once one is
    // known to exist.
    ASSERT_EQ(notice.has_value(), c.notice.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->title, c.notice->title);
    EXPECT_EQ(notice->body, c.notice->body);
  }
}

// "ENGINE" is replaced whatever its case, while "Modelling" passes although it begins with a word
// that is replaced when it stands alone.
TEST(TakeNoticeTest, TechnicalWordsOnlyAsWholeWordsAndCharactersNeverSplit) {
  EXPECT_EQ(plain_start_error("Whisper ENGINE crashed"), kCouldNotStart);
  EXPECT_EQ(plain_start_error("Modelling failed"), "Modelling failed");
  EXPECT_EQ(plain_start_error("Microphone busy"), "Microphone busy");
  // The take's own sentence names the engine for the user.
  EXPECT_EQ(plain_start_error(kEngineNotReadyText), kEngineNotReadyText);
  // Each "é" takes two bytes in UTF-8, so a cut counted in bytes would keep 40 letters instead of
  // 80. Exactly 80 characters get no dots.
  std::string accented;
  for (int i = 0; i < 81; ++i) accented += "é";
  std::string first80;
  for (int i = 0; i < 80; ++i) first80 += "é";
  EXPECT_EQ(notice_body(accented), first80 + "...");
  EXPECT_EQ(notice_body(first80), first80);
}

}  // namespace
}  // namespace ferrowhistle::dictation
