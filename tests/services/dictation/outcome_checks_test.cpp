/*
 * Checks how the text of a take is sorted into no words, dictation, scratch or voice command, and
 * what the short results for the last two contain. The fixture opens a real database file in a
 * temporary folder, fills it with voice commands and passes it on in a shared, lockable slot. The
 * tests of the results need no database and look at the JSON.
 */
#include "services/dictation/outcome_checks.h"

#include <gtest/gtest.h>

#include "services/storage/open_database.h"
#include "support/temp_folder.h"
#include "util/time_text.h"

namespace ferrowhistle::dictation {
namespace {

class OutcomeChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = storage::open_database(folder_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db) << db.error().display();
    slot_ = std::make_shared<DatabaseSlot::element_type>(std::move(*db));
    // Held until SetUp returns, so the slot is free again when the test body passes it on.
    auto handle = slot_->lock();
    // "later" and "notes" match the same speech. "later" is inserted first and has the lower id
    // but the later created_at, so a match on "notes" shows that the creation date decides. "long"
    // is a nine-word phrase that comes out as dictation even when spoken exactly.
    auto done = (*handle)->execute(
        "INSERT INTO voice_commands (id, phrase, steps, enabled, created_at, updated_at) VALUES "
        "('later', 'Open my notes', '[]', 1, '2024-02-01', 'u'), "
        "('notes', 'open my notes!', '[]', 1, '2024-01-01', 'u'), "
        "('off', 'close the window', '[]', 0, '2024-01-01', 'u'), "
        "('long', 'one two three four five six seven eight nine', '[]', 1, '2024-01-01', 'u')");
    ASSERT_TRUE(done) << done.error().display();
  }

  test::TempFolder folder_;
  DatabaseSlot slot_;
};

TEST_F(OutcomeChecksTest, DecidesEachKindOfTake) {
  using enum TakeOutcomeKind;
  struct Case {
    const char* text;
    TakeOutcome expected;
  };
  const Case cases[] = {
      {"...", {NoWords, std::nullopt}},
      {"  ", {NoWords, std::nullopt}},
      {"7", {Dictation, std::nullopt}},
      {"Um, scratch that.", {Scratch, std::nullopt}},
      {"Hmm, open my notes.", {VoiceCommand, "notes"}},  // stored first wins over "later"
      {"Open my notes please.", {Dictation, std::nullopt}},
      {"Close the window.", {Dictation, std::nullopt}},  // disabled
      {"One two three four five six seven eight nine", {Dictation, std::nullopt}},
      {"The claimant called about the roof.", {Dictation, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_take_outcome(c.text, slot_), c.expected) << c.text;
}

TEST_F(OutcomeChecksTest, NoDatabaseMeansNoVoiceCommand) {
  // The slot itself exists but holds no database, and the text is one that would match a stored
  // command.
  DatabaseSlot empty = std::make_shared<DatabaseSlot::element_type>();
  EXPECT_EQ(check_take_outcome("open my notes", empty).kind, TakeOutcomeKind::Dictation);
}

TEST(ShortResults, CarryNoTextAndNameTheOutcome) {
  const TranscriptionResult scratch = scratch_result("microphone", 2.5);
  EXPECT_EQ(scratch.id.size(), 36u);
  // In a UUID's text form, index 14 is the first digit of the third group (8 + 1 + 4 + 1), which
  // holds the version: 4 means random.
  EXPECT_EQ(scratch.id[14], '4');
  EXPECT_TRUE(time_text::is_rfc3339(scratch.created_at));
  const nlohmann::ordered_json json = to_json(scratch);
  EXPECT_EQ(json["text"], "");
  EXPECT_EQ(json["duration_ms"], 0);
  EXPECT_EQ(json["audio_length_secs"], 2.5);
  EXPECT_EQ(json["source"], "microphone");
  EXPECT_EQ(json["scratch_command"], true);
  EXPECT_FALSE(json.contains("voice_command"));

  const nlohmann::ordered_json command = to_json(voice_command_result("system_hotkey", 1.0, "notes"));
  EXPECT_EQ(command["voice_command"], "notes");
  EXPECT_FALSE(command.contains("scratch_command"));
  // The count catches an extra key that the lookups by name would miss.
  EXPECT_EQ(command.size(), 7u);
}

}  // namespace
}  // namespace ferrowhistle::dictation
