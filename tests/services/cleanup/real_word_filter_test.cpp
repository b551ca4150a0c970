/*
 * These tests check which dictionary pairs filter_real_word_pairs keeps, narrows or drops, so that
 * a pair does not rewrite ordinary English. The index holds the user's terms and also the verdicts
 * already reached, which is why a test builds a new one when judging must start afresh.
 * judge_real_word_pair gives the verdict on one pair; the filter adds the edition, retired pairs,
 * the log line and the remembered verdicts.
 */
#include "services/cleanup/real_word_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pair_filter_fixture.h"
#include "support/log_capture.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::pair_sources;
using Kind = PairDecision::Kind;

database::DictionaryTerm term(std::string text, std::vector<std::string> alternatives = {}) {
  database::DictionaryTerm row;
  // The id has to be built first, because text is moved into the term straight afterwards.
  row.id = "user-" + text;
  row.term = std::move(text);
  row.alternatives = std::move(alternatives);
  row.category = "general";
  return row;
}

// The index of a small dictionary: "Walker" owns the alternative "walk"; "kelvanur" is a term word.
std::shared_ptr<term_snap::TermSnapIndex> fixture_index() {
  return term_snap::build_term_snap_index(
      std::vector<database::DictionaryTerm>{term("Walker", {"walk"}), term("kelvanur clamp")}, pair_sources());
}

// Retires a single pair, compared exactly and in lowercase. It cannot tell whether the user listed
// the pair, so that exception has to come from the filter and the index.
const RetiredPairTest kRetired = [](std::string_view alternative, std::string_view to) {
  return alternative == "sertrline" && to == "sertraline";
};

// A kept pair can come back with a shorter right side, so kept_as may differ from to:
// "transcranial color doppler ultrasound" is cut to "color doppler".
struct FilterCase {
  const char* from;
  const char* to;
  std::optional<const char*> kept_as;  // none: dropped
  const char* why;
};

TEST(RealWordFilter, Table) {
  // The window is a run of words in the right-hand text that lines up with the misheard words. For
  // "colour doppler" it is "color doppler", a real change, so the pair is narrowed to it. When the
  // window equals the misheard text apart from case, nothing was misheard and the pair is dropped.
  const FilterCase cases[] = {
      {"walk", "Walker", "Walker", "a user pair passes although walk is an English word"},
      {"WALK", "Walker", "Walker", "user pairs are found by the lowercased misheard text"},
      {"seizer", "seizure", std::nullopt, "one English word: the window test needs two"},
      {"kelvanur", "Kelvanur", "Kelvanur", "case only: squashed forms are equal"},
      {"kelvanur", "kelvanurs clamp", std::nullopt, "one known term word"},
      {"5", "5 mg", std::nullopt, "a dose form whose misheard side is one word"},
      {"colour", "color", "color", "British and American spelling"},
      {"colour doppler", "transcranial color doppler ultrasound", "color doppler", "narrowed to the window"},
      {"Colour Doppler", "transcranial colour doppler ultrasound", std::nullopt, "the window is the misheard text"},
      {"blood pressure", "high blood pressure reading", std::nullopt, "the window is the misheard text"},
      {"blood pressure", "Kelvanur syndrome", std::nullopt, "known words and no matching window"},
      {"zoloft", "sertraline", std::nullopt, "one drug name into another"},
      {"metoprolol succinate", "metoprolol", std::nullopt, "a salt dropped from a drug"},
      {"lisinopril 10 mcg", "lisinopril 10 mg", std::nullopt, "mcg against mg"},
      {"lime ate", "lamictal", std::nullopt, "a new drug name for plain English words"},
      {"lamictle", "lamictal", "lamictal", "a misspelt drug name: not English, close to it"},
      {"sertrline", "sertraline", std::nullopt, "retired"},
      {"kel vanur", "kelvanur", "kelvanur", "not English, the same letters"},
      {"plan b", "Plan B form", std::nullopt, "the window is the misheard text in another case"},
  };
  for (const FilterCase& c : cases) {
    // A new index for each row keeps a verdict stored by one row from answering another.
    const auto index = fixture_index();
    std::vector<CorrectionPair> pairs{{c.from, c.to}};
    filter_real_word_pairs(pairs, *index, "insurance", "run", kRetired);
    if (c.kept_as) {
      // ASSERT is needed here: with an empty list, reading pairs[0] below would be out of bounds.
      ASSERT_EQ(pairs.size(), 1U) << c.why;
      EXPECT_EQ(pairs[0], (CorrectionPair{c.from, *c.kept_as})) << c.why;
    } else {
      EXPECT_TRUE(pairs.empty()) << c.why << ": " << c.from << " -> " << c.to;
    }
  }
}

// The same seizer pair is dropped in the table above under "insurance". Here the edition name is
// capitalised and the pair still passes.
TEST(RealWordFilter, EditionMisspellingsAndRetiredUserPairs) {
  auto index = fixture_index();
  std::vector<CorrectionPair> pairs{{"seizer", "seizure"}, {"Seizer", "Seizure"}};
  filter_real_word_pairs(pairs, *index, "Healthcare", "run", kRetired);
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{{"seizer", "seizure"}}));  // the term is compared exactly

  // A retired pair that the user listed again is kept.
  index = term_snap::build_term_snap_index(std::vector<database::DictionaryTerm>{term("sertraline", {"Sertrline"})},
                                           pair_sources());
  // The user's row spells it "Sertrline" and the pair arrives in lowercase, yet they match.
  // Without the user's row kRetired would drop this pair, as the table shows.
  pairs = {{"sertrline", "sertraline"}};
  filter_real_word_pairs(pairs, *index, "healthcare", "run", kRetired);
  EXPECT_EQ(pairs.size(), 1U);
}

// Decisions live in the index: a later take with the same index reads them instead of judging.
TEST(RealWordFilter, DecisionsAreRememberedInTheIndex) {
  const auto index = fixture_index();
  std::vector<CorrectionPair> pairs{{"lamictle", "lamictal"}, {"colour doppler", "color doppler scan"}};
  filter_real_word_pairs(pairs, *index, "insurance", "run", kRetired);
  EXPECT_EQ(index->pair_decisions.find("lamictle", "lamictal"), (PairDecision{Kind::Keep, {}}));
  // The verdict is stored under the full right-hand text as it came in, although the list itself
  // now holds the narrowed one. A later take brings the full text again and must find it.
  EXPECT_EQ(index->pair_decisions.find("colour doppler", "color doppler scan"),
            (PairDecision{Kind::Narrow, "color doppler"}));
  EXPECT_EQ(index->pair_decisions.size(), 2U);

  // Judging this pair gives Keep, so a planted Drop proves the point: the list can only end up
  // empty if the stored verdict is read.
  index->pair_decisions.store("lamictle", "lamictal", PairDecision{Kind::Drop, {}});
  pairs = {{"lamictle", "lamictal"}};
  filter_real_word_pairs(pairs, *index, "insurance", "run", kRetired);
  EXPECT_TRUE(pairs.empty());
}

TEST(RealWordFilter, OrderKeptAndOneDebugLineWhenSomethingIsDropped) {
  ferrowhistle::testing::LogCapture log;
  const auto index = fixture_index();
  std::vector<CorrectionPair> pairs{
      {"kel vanur", "kelvanur"}, {"zoloft", "sertraline"}, {"colour", "color"}, {"seizer", "seizure"}};
  filter_real_word_pairs(pairs, *index, std::nullopt, "stop_recording_and_transcribe_postprocess", kRetired);
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{{"kel vanur", "kelvanur"}, {"colour", "color"}}));
  // Four pairs go in. The zoloft and seizer pairs are dropped and the other two stay, which gives
  // both counts; the line starts with the label passed by the caller.
  EXPECT_EQ(log.text(),
            "stop_recording_and_transcribe_postprocess: dropped 2 dictionary pairs that rewrite real "
            "words (kept 2)");
  EXPECT_EQ(log.lines().at(0).level, spdlog::level::debug);

  // The list now holds only the two survivors, so nothing is dropped and no line may be written.
  log.clear();
  filter_real_word_pairs(pairs, *index, std::nullopt, "run", kRetired);
  EXPECT_TRUE(log.lines().empty());
}

// The judge sees only the pair and the index, so neither the edition nor retirement plays a part
// in these verdicts.
TEST(JudgeRealWordPair, Decisions) {
  const auto index = fixture_index();
  struct Case {
    const char* from;
    const char* to;
    PairDecision decision;
  };
  // Smith versus Jones shows the two outcomes of a matching window. If it fills the whole right
  // side the verdict is Keep with no text; if words surround it, the verdict is Narrow and carries
  // the window.
  const Case cases[] = {
      {"", "x", {Kind::Keep, {}}},
      {"5", "5mg", {Kind::Drop, {}}},
      {"10 units", "10 units insulin glargine", {Kind::Keep, {}}},  // a word with digits
      {"smith v jones", "Smith versus Jones", {Kind::Keep, {}}},
      {"smith v jones", "the Smith versus Jones claim", {Kind::Narrow, "Smith versus Jones"}},
      {"atrial fib", "atrial rest", {Kind::Drop, {}}},  // same word count, a word that differs
      {"the walk", "the walker", {Kind::Keep, {}}},     // aligned words within half their length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_real_word_pair(c.from, c.to, *index), c.decision) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
