// Matching a take against the stored commands on a real database file.
#include <gtest/gtest.h>

#include "services/app_state/app_state.h"
#include "services/voice_commands/command_store.h"
#include "services/voice_commands/matching.h"
#include "support/database_fixture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::voice_commands {
namespace {

using database::TextStep;
using database::VoiceCommand;

class MatchingTest : public ::testing::Test {
 protected:
  // The state is created first and then given a database in the temporary folder, so matching
  // reads through the same handle as the application state.
  MatchingTest() : state_(AppState::create()) {
    state_->db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db"));
  }

  // Written as is, outside the rules, so that clashing rows can be set up.
  void store(std::string id, std::string phrase, bool enabled = true,
             std::string created_at = "2024-01-01T00:00:00+00:00") {
    // One time serves as both creation and update time, which lets a test set the order of rows.
    VoiceCommand command{std::move(id), std::move(phrase), {TextStep{"x"}}, enabled, created_at, created_at};
    ASSERT_TRUE(upsert_voice_command(**state_->db->lock(), command));
  }
  // Gives the id of the matched command, not its phrase, so tests can tell clashing rows apart.
  std::optional<std::string> match(std::string_view take) { return match_voice_command(take, state_->db); }

  test::TempFolder temp_;
  std::unique_ptr<AppState> state_;
};

TEST_F(MatchingTest, TakesThatAreTheCommandAndNearMisses) {
  store("mail", "Open mail");
  store("stop", "Don't stop");
  for (std::string_view take : {"open mail", "Open mail.", "OPEN, MAIL!", "Um, open mail", "uh erm open mail"}) {
    EXPECT_EQ(match(take), "mail") << take;
  }
  EXPECT_EQ(match("Don\u2019t stop"), "stop");
  // Extra words anywhere prevent a match. Only leading fillers are dropped, "umm" is not one of
  // them, and "Um." leaves no words at all.
  for (std::string_view take : {"open the mail", "open mail please", "please open mail", "open um mail",
                                "umm open mail", "Um.", "", "openmail"}) {
    EXPECT_EQ(match(take), std::nullopt) << take;
  }
}

TEST_F(MatchingTest, LongTakesDisabledCommandsAndOrder) {
  store("long", "a b c d e f g h i");
  // The take has ten words with its filler. It is refused even though dropping "um" would leave
  // exactly the stored nine.
  EXPECT_EQ(match("um a b c d e f g h i"), std::nullopt);
  store("off", "Close window", false);
  EXPECT_EQ(match("close window"), std::nullopt);
  // The same id again replaces the row, so only the enabled flag differs from the check before.
  store("off", "Close window", true);
  EXPECT_EQ(match("close window"), "off");
  // Same phrase form twice: the earlier row wins, then the smaller id.
  store("zz", "go home", true, "2023-01-01T00:00:00+00:00");
  store("aa", "Go home!", true, "2023-06-01T00:00:00+00:00");
  store("ab", "go, home", true, "2023-01-01T00:00:00+00:00");
  // "aa" has the smallest id but was created in June; "zz" and "ab" tie in January, and "ab" sorts
  // first.
  EXPECT_EQ(match("go home"), "ab");
}

TEST_F(MatchingTest, NoConnectionMatchesNothing) {
  // Stored first, so the empty result below comes from the lost connection and not from an empty
  // table.
  store("mail", "Open mail");
  state_->db->set(nullptr);
  EXPECT_EQ(match("open mail"), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::voice_commands
