// The import operation in the mode backup restore uses: merging into stored commands.
#include <gtest/gtest.h>

#include "services/database/list_queries.h"
#include "services/voice_commands/command_store.h"
#include "support/database_fixture.h"
#include "support/temp_folder.h"
#include "util/time_text.h"

namespace ferrowhistle::voice_commands {
namespace {

using database::KeyStep;
using database::TextStep;
using database::VoiceCommand;

class ImportMergeTest : public ::testing::Test {
 protected:
  ImportMergeTest() : db_(database::testing::open_fresh(temp_.path() / "ferrowhistle.db")) {}

  // Returns the counts of commands taken (new or updated) and skipped, in that order. A failed
  // import marks the test as failed and gives an empty summary, so the test goes on.
  VoiceCommandImportSummary import(const std::vector<VoiceCommand>& list, bool merge) {
    auto summary = import_voice_command_list(*db_, list, merge);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary.value_or(VoiceCommandImportSummary{});
  }
  std::vector<VoiceCommand> stored() { return database::read_voice_command_rows(*db_).value(); }

  // Declared before the database because members are built in this order and destroyed in reverse:
  // the folder exists when the file is opened and outlives the connection.
  test::TempFolder temp_;
  std::unique_ptr<database::Database> db_;
};

TEST_F(ImportMergeTest, SameCommandIsSkippedAndAPhraseMatchUpdatesTheStoredOne) {
  // Id and dates are empty here; the import fills in the creation time, as checked below.
  const VoiceCommand open{"", "Open mail", {TextStep{"a"}}, true, "", ""};
  EXPECT_EQ(import({open}, false), (VoiceCommandImportSummary{1, 0}));
  const VoiceCommand first = stored().at(0);
  EXPECT_TRUE(time_text::is_rfc3339(first.created_at));

  // The row goes back exactly as stored, so there is nothing to update even with merging on.
  EXPECT_EQ(import({first}, true), (VoiceCommandImportSummary{0, 1}));

  // Unknown id, same words: the stored command takes the new steps under its own id.
  const VoiceCommand renewed{"unknown", "open mail!", {KeyStep{"return", 2}}, false, "", ""};
  EXPECT_EQ(import({renewed}, true), (VoiceCommandImportSummary{1, 0}));
  const auto after = stored();
  // Still one row: the match on the phrase replaced its content instead of adding a second
  // command. The check also guards the indexing below.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, first.id);
  EXPECT_EQ(after[0].created_at, first.created_at);
  EXPECT_EQ(after[0].phrase, "open mail!");
  EXPECT_FALSE(after[0].enabled);

  // Without the merge flag the same list is only skipped.
  EXPECT_EQ(import({VoiceCommand{"", "Open mail", {TextStep{"b"}}, true, "", ""}}, false),
            (VoiceCommandImportSummary{0, 1}));
  // A merge the rules refuse is skipped, not an error.
  EXPECT_EQ(import({VoiceCommand{first.id, "scratch that", {TextStep{"b"}}, true, "", ""}}, true),
            (VoiceCommandImportSummary{0, 1}));
}

TEST(TimeText, Rfc3339Recognition) {
  // Covers a leap day, a small t, fractions of a second, a leap second and a negative zero offset.
  for (std::string_view yes : {"2024-02-29T13:05:00Z", "2024-02-29t13:05:00.123456+02:00", "2016-12-31T23:59:60-00:00",
                               "2026-12-13T16:15:04.5+00:00"}) {
    EXPECT_TRUE(time_text::is_rfc3339(yes)) << yes;
  }
  // Each text breaks one rule, such as 29 February in a common year, hour 24, a missing offset, a
  // point without digits or an offset without its colon.
  for (std::string_view no :
       {"", "yesterday", "2023-02-29T13:05:00Z", "2024-02-29 13:05:00Z", "2024-02-29T24:00:00Z", "2024-02-29T13:05:00",
        "2024-02-29T13:05:00.Z", "2024-02-29T13:05:00+0200", "2024-02-29T13:05:00Zjunk", "2024-13-01T00:00:00Z"}) {
    EXPECT_FALSE(time_text::is_rfc3339(no)) << no;
  }
}

}  // namespace
}  // namespace ferrowhistle::voice_commands
