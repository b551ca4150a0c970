// The spoken-name rules: cleaning for storage, normalising for comparison, and claiming a name in
// a write of many rows.
#include "services/expander/spoken_names.h"

#include <gtest/gtest.h>

namespace ferrowhistle::expander {
namespace {

// Fixes the two forms of a spoken name and the rule that one name belongs to one trigger. Cleaning
// keeps the wording and case for display, while normalising reduces a name to lower-case words for
// comparison. Claiming uses both: it looks up the normalised form in an index and hands back the
// cleaned one.
TEST(SpokenNames, CleaningKeepsTheNameAsWrittenWithoutInsertPrefixes) {
  // Prefixes are stripped repeatedly and only as whole words: "insert - insert: Date" becomes
  // "Date", but "insertdate" stays. A name with nothing left after that is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"  Insert: Patient   Address ", "Patient Address"},
      {"insert", ""},
      {"INSERT", ""},
      {"insert insert", ""},
      {"insert: ", ""},
      {"Insert.", ""},
      {"!!!", ""},
      {"", ""},
      {"Inserted text", "Inserted text"},
      {"insertdate", "insertdate"},
      {"Dr. O'Brien", "Dr. O'Brien"},
      {"insert - insert: Date", "Date"},
      {"Insert\tfollow\u00a0up", "follow up"},
      {"insert \u00c9tude", "\u00c9tude"},
  };
  for (const auto& [raw, cleaned] : cases) EXPECT_EQ(clean_spoken_name(raw), cleaned) << raw;
}

TEST(SpokenNames, NormalisedFormsAreLowerCaseWordsWithoutLeadingInserts) {
  const std::pair<const char*, const char*> cases[] = {
      {"Patient Address", "patient address"},
      {"Dr. O'Brien", "dr o brien"},
      {"dr-o-brien", "dr o brien"},
      {"Insert-insert Date", "date"},
      {"insertdate", "insertdate"},
      {"date insert", "date insert"},
      {"\u00c9TUDE  n\u00b02", "\u00e9tude n 2"},
      {"...", ""},
  };
  for (const auto& [text, normalised] : cases) EXPECT_EQ(normalize_spoken_name(text), normalised) << text;
  EXPECT_EQ(spoken_words("BP/HR, \u2168 x2"), (std::vector<std::string>{"bp", "hr", "\u2178", "x2"}));
}

TEST(SpokenNames, AClaimGoesToTheFirstTriggerAndStaysWithIt) {
  // The index maps a normalised name to the trigger that owns it, and each successful claim below
  // adds to it.
  SpokenNameIndex index{{"soap note", "/soap"}};
  // Claiming again from the owning trigger is no conflict, so rewriting a row keeps its name.
  EXPECT_EQ(spoken_name_taken(index, "/soap", "Insert SOAP note"), (SpokenNameClaim{"SOAP note", false}));
  EXPECT_EQ(spoken_name_taken(index, "/soap2", "soap-note"), (SpokenNameClaim{"", true}));
  EXPECT_EQ(spoken_name_taken(index, "/vitals", "Vitals"), (SpokenNameClaim{"Vitals", false}));
  EXPECT_EQ(spoken_name_taken(index, "/v2", "vitals!"), (SpokenNameClaim{"", true}));
  // Nothing is left after cleaning, so there is no name to claim and none is taken.
  EXPECT_EQ(spoken_name_taken(index, "/x", "insert"), (SpokenNameClaim{"", false}));
  // Refused and empty claims must leave no entry behind; of the five calls only "/vitals" added
  // one.
  EXPECT_EQ(index, (SpokenNameIndex{{"soap note", "/soap"}, {"vitals", "/vitals"}}));
}

}  // namespace
}  // namespace ferrowhistle::expander
