/*
 * Feeds before-and-after texts through apply_context_rules, with one table for each of the
 * healthcare, legal and insurance editions. in_edition fixes the edition name and expect_rewrites
 * runs the rows, so a row meets all the rules of its edition together and not one rule alone. A
 * new or reordered rule can therefore break rows written for another one. Rows that expect their
 * own input back mark where a rule must stop, and some are borrowed from another edition to show
 * that its rules stay out.
 */
#include "services/context_rules/context_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "rewrite_case.h"

namespace ferrowhistle::context_rules {
namespace {

using testing::RewriteCase;

// The returned function keeps a view of the name, not a copy of its characters, so the name must
// outlive it. The callers pass literals, which do.
auto in_edition(std::string_view edition) {
  return [edition](std::string_view text) { return apply_context_rules(text, edition); };
}

// The edition name is compared exactly: "Legal" with a capital and "healthcare " with a trailing
// space select no rules, just like an absent or empty edition.
TEST(ContextRules, EditionsWithoutRulesReturnTheTextUnchanged) {
  // The sentence holds something that the healthcare, legal and insurance rules would each change,
  // so a rule set chosen by mistake shows up as a difference.
  const std::string text = "give 0, 5 mg. plaintiff's council signed the jury waver. SD elevation";
  for (std::optional<std::string_view> edition :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
        std::optional<std::string_view>{"general"}, std::optional<std::string_view>{"finance"},
        std::optional<std::string_view>{"Legal"}, std::optional<std::string_view>{"healthcare "}}) {
    EXPECT_EQ(apply_context_rules(text, edition), text);
  }
}

// A decimal comma is repaired for a lone zero, one to three digits and a unit: "0, 500 ml"
// changes, but "10, 5 mg" and "0, 1234 mg" stay. For "a febrile" the words around it decide: "is a
// febrile, and stable" becomes "afebrile", while in "is a febrile child" the "a" is an article and
// stays.
TEST(HealthcareRules, RepairContextErrors) {
  // "SD" must be in capitals and be followed by a segment word or "-T", so "SD card" is kept. "Six
  // and eight" turns into "succinate" when a dose or "ER" follows, not before "daily". The row
  // "metoprolol 6 to 8, 25mg daily" needs two rules, since its dose is also split into "25 mg".
  const RewriteCase cases[] = {
      // Decimal commas.
      {"give 0, 5 mg", "give 0.5 mg"},
      {"0, 25%", "0.25%"},
      {"give 0, 500 ml.", "give 0.500 ml."},
      {"give 0, 5 ML", "give 0.5 ML"},
      {"dose (0, 125 micrograms)", "dose (0, 125 micrograms)"},
      {"give 0, 5  mg", "give 0, 5  mg"},
      {"give 0, 5 mgs", "give 0, 5 mgs"},
      {"give 0, 5 mg2", "give 0, 5 mg2"},
      {"1, 0, 5 mg", "1, 0, 5 mg"},
      {"10, 5 mg", "10, 5 mg"},
      {"give 0, 1234 mg", "give 0, 1234 mg"},
      {"give 0, 5", "give 0, 5"},
      // Febrile.
      {"The patient is ephibrial today.", "The patient is afebrile today."},
      {"She remains a febrile.", "She remains afebrile."},
      {"He is A febrile overnight", "He is Afebrile overnight"},
      {"patient is ephibrial.", "patient is afebrile."},
      {"is a febrile, and stable today", "is afebrile, and stable today"},
      {"was ephibril and remarkably in good spirits", "was ephibril and remarkably in good spirits"},
      {"was ephibral and hemodynamically stable since admission",
       "was afebrile and hemodynamically stable since admission"},
      {"patient is ephibrial", "patient is ephibrial"},
      {"Ephibrial today.", "Ephibrial today."},
      {"is a febrile child", "is a febrile child"},
      {"is  ephibrial today", "is  afebrile today"},
      {"is, ephibrial today", "is, ephibrial today"},
      // ST segment.
      {"SD elevation in V2", "ST elevation in V2"},
      {"SD-T wave changes", "ST-T wave changes"},
      {"SD Elevation", "ST Elevation"},
      {"non-SD-segment changes", "non-ST-segment changes"},
      {"SD depression-like", "ST depression-like"},
      {"sd elevation", "sd elevation"},
      {"SD card", "SD card"},
      {"SD, elevation", "SD, elevation"},
      {"SD-T", "ST-T"},
      {"SD-", "SD-"},
      // Phrase fixes.
      {"Dental carries", "Dental caries"},
      {"history of factor five laden", "history of factor V Leiden"},
      {"xcarries lesions", "xcarries lesions"},
      {"positive latchman test", "positive Lachman test"},
      // Succinate.
      {"metoprolol six and eight 25 mg", "metoprolol succinate 25 mg"},
      {"Metoprolol 6-8 ER", "Metoprolol succinate ER"},
      {"metoprolol 6 to 8, 25mg daily", "metoprolol succinate, 25 mg daily"},
      {"solifenacin, six-eight 5 milligrams", "solifenacin succinate 5 milligrams"},
      {"metoprolol six and eight daily", "metoprolol six and eight daily"},
      {"metoprolol 6 8 ER", "metoprolol 6 8 ER"},
      // Number and unit apart, last.
      {"take 5mg at bedtime", "take 5 mg at bedtime"},
      {"take 10units", "take 10 units"},
  };
  testing::expect_rewrites(cases, in_edition("healthcare"));
}

TEST(LegalRules, CounselLachesPhrasesAndWaiver) {
  // Capitals are carried over differently by rule: "COUNCILS" gives "COUNSELS", but "LATCHES"
  // gives "Laches". "Lashes" needs a cue such as "doctrine" or "defense", which "her lashes"
  // lacks.
  const RewriteCase cases[] = {
      // Counsel.
      {"Defense Counsel objected.", "Defense counsel objected."},
      {"Done. Plaintiff's Counsel agreed.", "Done. Plaintiff's counsel agreed."},
      {"I met the Defense Counsel.", "I met the Defense Counsel."},
      {"Defense COUNSEL objected.", "Defense COUNSEL objected."},
      {"co-council", "co-counsel"},
      {"Co-Council", "Co-counsel"},
      {"co-counsel", "co-counsel"},
      {"plaintiff's council argued", "plaintiff's counsel argued"},
      {"the defendants\u2019 councils", "the defendants\u2019 counsels"},
      {"Council of record", "Counsel of record"},
      {"council of record", "counsel of record"},
      {"COUNCILS of record", "COUNSELS of record"},
      {"the council of  record", "the counsel of  record"},
      {"the council of, record", "the counsel of, record"},
      {"advice of council", "advice of counsel"},
      {"the city council", "the city council"},
      {"advice, of council", "advice, of council"},
      {"the council, of record", "the council, of record"},
      {"co- and CO-", "co- and CO-"},
      // Laches.
      {"barred by latches", "barred by laches"},
      {"the lashes defense", "the laches defense"},
      {"the doctrine of lashes", "the doctrine of laches"},
      {"Lashes doctrine", "Laches doctrine"},
      {"LATCHES doctrine", "Laches doctrine"},
      {"her lashes", "her lashes"},
      // Phrases.
      {"Tortuous interference with contract", "Tortious interference with contract"},
      {"they tortuously interfered", "they tortiously interfered"},
      // Waiver, and nothing of the healthcare edition.
      {"signed a jury waver", "signed a jury waiver"},
      {"Dental carries", "Dental carries"},
      {"give 0, 5 mg", "give 0, 5 mg"},
  };
  testing::expect_rewrites(cases, in_edition("legal"));
}

// The waiver rule is shared with the legal edition, while the counsel and laches rules are not, so
// the last two rows come back as written.
TEST(InsuranceRules, OnlyTheWaiverRuleRuns) {
  // "Waver" needs a cue next to it, such as "jury" before it or "of" after it, and keeps its
  // casing. "Premium waver form" changes, but "premium wavers" could be a verb and stays. A comma
  // after "jury" also breaks the match.
  const RewriteCase cases[] = {
      {"jury waver", "jury waiver"},
      {"Waver of subrogation", "Waiver of subrogation"},
      {"wavers of premium", "waivers of premium"},
      {"WAVER of premium", "WAIVER of premium"},
      {"WAVERS OF premium", "WAIVERS OF premium"},
      {"signed the premium waver form", "signed the premium waiver form"},
      {"the signal wavers", "the signal wavers"},
      {"premium wavers", "premium wavers"},
      {"jury, waver", "jury, waver"},
      {"council of record", "council of record"},
      {"barred by latches", "barred by latches"},
  };
  testing::expect_rewrites(cases, in_edition("insurance"));
}

}  // namespace
}  // namespace ferrowhistle::context_rules
