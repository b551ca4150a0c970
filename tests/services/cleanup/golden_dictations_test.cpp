// Whole dictations through the clean-up chain as a take runs it (spoken commands on, the default
// switches, a real database with the edition's stored shortcuts), compared with the exact text
// the user receives.
#include <gtest/gtest.h>

#include "dictionary_database.h"
#include "services/cleanup/postprocess.h"
#include "services/expander/snippet_rows.h"

namespace ferrowhistle::cleanup {
namespace {

const expander::PlaceholderSources kFixedClock{[] { return expander::LocalClockReading{2026, 3, 5, 4, 15, 7}; },
                                               nullptr};

struct Dictation {
  const char* edition;
  const char* spoken;
  const char* written;
};

class GoldenDictations : public testing::DictionaryDatabase {
 protected:
  void SetUp() override {
    DictionaryDatabase::SetUp();
    auto db = slot_->lock();
    auto insert = expander::SnippetInsert::prepare(**db, expander::OnTriggerTaken::Fail);
    ASSERT_TRUE(insert);
    for (auto [trigger, expansion, spoken] :
         {std::tuple{"pclaim", "Please quote your claim number in every reply.", "claim reminder"},
          std::tuple{"sigk", "Kind regards,\nClaims Team", "my signature"}}) {
      database::ExpanderSnippet row = expander::new_snippet_id_and_time(trigger, expansion, "general", true);
      row.spoken_name = spoken;
      ASSERT_TRUE(insert->run(row));
    }
  }

  void check(const Dictation& d, PostprocessOptions options = {}) {
    const std::optional<std::string_view> edition =
        *d.edition ? std::optional<std::string_view>(d.edition) : std::nullopt;
    const PostprocessResult result =
        postprocess_transcript(d.spoken, caches_, slot_, edition, options, kDictationRunLabel, true, kFixedClock);
    EXPECT_EQ(result.text, d.written) << "spoken: " << d.spoken;
  }
};

TEST_F(GoldenDictations, InsuranceClaimNotes) {
  const Dictation cases[] = {
#include "golden_insurance.inc"
  };
  for (const Dictation& d : cases) check(d);
}

TEST_F(GoldenDictations, HealthcareAndLegal) {
  const Dictation cases[] = {
#include "golden_other_editions.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// The examples of each mended rule with the near misses that must not change.
TEST_F(GoldenDictations, MendedRules) {
  const Dictation cases[] = {
#include "golden_mended_rules.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// Whole letters and claim notes that paste unchanged.
TEST_F(GoldenDictations, LettersAndClaimNotes) {
  const Dictation cases[] = {
#include "golden_letters.inc"
  };
  for (const Dictation& d : cases) check(d);
}

TEST_F(GoldenDictations, FillersRemovedWhenAsked) {
  PostprocessOptions options;
  options.remove_fillers = true;
  check({"insurance", "um so the uh adjuster will call you tomorrow", "So the adjuster will call you tomorrow."},
        options);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
