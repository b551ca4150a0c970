/*
 * Pins down which from/to pairs count as unsafe corrections and how a list is stripped of them.
 * One test puts single pairs to is_unsafe_correction; the other hands a mixed vector to
 * drop_unsafe_corrections, which edits it in place, and then reads the captured log. Both use
 * normal -> abnormal and an accented pair that differs in case alone, so a change to those
 * verdicts shows up in both.
 */
#include "services/cleanup/unsafe_corrections.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace ferrowhistle::cleanup {
namespace {

using ferrowhistle::testing::LogCapture;

TEST(UnsafeCorrections, Table) {
  struct Case {
    const char* from;
    const char* to;
    bool unsafe;
  };
  // Rows expecting false mark where a rule stops: hyperkalemia and hypocalcemia leave kalemia and
  // calcemia, which differ, so they are no opposite pair. The accented literals are split because
  // C is a hex digit and would be read into the \x89 escape.
  const Case cases[] = {
      // Negations, either way.
      {"normal", "abnormal", true},
      {"febrile", "afebrile", true},
      {"Nonspecific", "specific", true},
      {"incomplete", "complete", true},
      // hyper- against hypo- of the same rest, either way, single words only.
      {"hyperkalemia", "hypokalemia", true},
      {"hypokalemia", "hyperkalemia", true},
      {"hypertension", "hypotension", true},
      {"hypotension", "hypertension", true},
      {"hyper", "hypo", true},
      {"hyperkalemia", "hypocalcemia", false},
      {"hyper kalemia", "hypokalemia", false},
      // Protected single words, but not phrases that hold them.
      {"her", "hair", true},
      {"Patient", "patients", true},
      {"her sister", "Hersister", false},
      // Blocked look-alikes, either way.
      {"nephrology", "nephrostomy", true},
      {"nephrostomy", "nephrology", true},
      {"furosemide", "furosemide chemotherapy port", true},
      {"wise", "WISE-IV", true},
      // Case alone, empty texts, and texts that are equal once trimmed.
      {"ecg", "ECG", true},
      {"", "metformin", true},
      {"metforman", " ", true},
      {" metformin ", "Metformin", true},
      {"\xC3\x89"
       "CG",
       "\xC3\xA9"
       "cg",
       true},
      // Ordinary corrections stay.
      {"metforman", "metformin", false},
      {"  normal  ", "abnormal", true},
      {"sub rogation", "subrogation", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_unsafe_correction({c.from, c.to}), c.unsafe) << c.from << " -> " << c.to;
  }
}

TEST(DropUnsafeCorrections, KeepsOrderAndTextsAndLogsLengthsOnly) {
  LogCapture log;
  std::vector<CorrectionPair> pairs{
      {" metforman ", "metformin"},
      {"normal", "abnormal"},
      {"sub rogation", "subrogation"},
      {"\xC3\x89"
       "CG",
       "\xC3\xA9"
       "cg"},
      {"lisinoprol", "lisinopril"},
  };
  drop_unsafe_corrections(pairs, "personal_corrections");
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{
                       {" metforman ", "metformin"}, {"sub rogation", "subrogation"}, {"lisinoprol", "lisinopril"}}));
  // Lengths count characters, not bytes: the accented text takes 4 bytes but is logged as 3 chars.
  // The summary comes after the per-pair lines.
  EXPECT_EQ(log.text(),
            "personal_corrections: dropped unsafe correction (6 chars -> 8 chars)\n"
            "personal_corrections: dropped unsafe correction (3 chars -> 3 chars)\n"
            "personal_corrections: dropped 2 unsafe dictionary corrections (kept 3)");
  // ASSERT ends the test on a wrong count, so the indexing below stays in range.
  ASSERT_EQ(log.lines().size(), 3U);
  EXPECT_EQ(log.lines()[0].level, spdlog::level::debug);
  EXPECT_EQ(log.lines()[2].level, spdlog::level::warn);

  // Cleared so that the emptiness check sees the second call alone: with nothing to drop, not even
  // the summary is logged.
  log.clear();
  drop_unsafe_corrections(pairs, "learned_corrections");
  EXPECT_EQ(pairs.size(), 3U);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ferrowhistle::cleanup
