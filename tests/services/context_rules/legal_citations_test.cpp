/*
 * Puts case, statute and rule citations, spoken or loosely typed, through format_legal_citations
 * and compares the result with the formal style. Beneath it, tokenize_citation_text yields
 * lowercased tokens with byte offsets into the text as written, and CitationText pairs the two for
 * the number readers, which work by token index. One function handles all three kinds of citation,
 * so a change for one kind can disturb the rows of another. The closing test covers the edition
 * and on/off switch in front of the formatter.
 */
#include "services/context_rules/legal_citations.h"

#include <gtest/gtest.h>

#include <string>

#include "rewrite_case.h"
#include "services/context_rules/citation_tokens.h"

namespace ferrowhistle::context_rules {
namespace {

using testing::RewriteCase;

// Both party names need a capital, and a volume, reporter and page must follow. The formatter then
// writes "v.", puts a comma after the second name and brackets a trailing year, so "410 US 113
// 1973" ends as "410 U.S. 113 (1973)".
TEST(LegalCitations, CaseCitations) {
  // Spoken numbers must be divided correctly: "one twenty three nineteen ninety nine" is page 123
  // and year 1999. The full stop in "Corp." does not end the name. A five-digit volume, a
  // lower-case "f" or letters stuck to the page reject the match.
  const RewriteCase cases[] = {
      {"Smith versus Jones five forty seven U.S. one twenty three", "Smith v. Jones, 547 U.S. 123"},
      {"Roe vs Wade 410 US 113 1973", "Roe v. Wade, 410 U.S. 113 (1973)"},
      {"Smith v. Jones 547 F second 100", "Smith v. Jones, 547 F.2d 100"},
      {"Smith v. Jones 547 F. Supp. 2d 100", "Smith v. Jones, 547 F. Supp. 2d 100"},
      {"Smith v. Jones 12 F.3rd 7, 1999.", "Smith v. Jones, 12 F.3d 7 (1999)."},
      {"Smith v. Jones 12 Cal. App. fourth 9 (2001)", "Smith v. Jones, 12 Cal. App. 4th 9 (2001)"},
      {"Smith v. Acme Corp. 547 U.S. 123", "Smith v. Acme Corp., 547 U.S. 123"},
      {"Smith v. Acme Co. of America 547 U.S. 123", "Smith v. Acme Co. of America, 547 U.S. 123"},
      {"Smith v. …, 547 U.S. 123", "Smith v. ..., 547 U.S. 123"},
      {"Smith v. Jones five forty seven U.S. one twenty three nineteen ninety nine",
       "Smith v. Jones, 547 U.S. 123 (1999)"},
      {"See Brown v. Board of Education, 347 U.S. 483 (1954).",
       "See Brown v. Board of Education, 347 U.S. 483 (1954)."},
      // Unchanged rows.
      {"Roe v. Wade, 410 U.S. 113 (1973)", "Roe v. Wade, 410 U.S. 113 (1973)"},
      {"Smith v. 547 U.S. 123", "Smith v. 547 U.S. 123"},
      {"smith v. jones 547 U.S. 123", "smith v. jones 547 U.S. 123"},
      {"In re Smith 547 U.S. 123", "In re Smith 547 U.S. 123"},
      {"Smith v. Jones, 547 U.S. 123 (1700)", "Smith v. Jones, 547 U.S. 123 (1700)"},
      {"Smith v. Jones 12345 U.S. 1", "Smith v. Jones 12345 U.S. 1"},
      {"Smith v. Jones 547 f 100", "Smith v. Jones 547 f 100"},
      {"Smith v. Jones 547 U.S. 123abc", "Smith v. Jones 547 U.S. 123abc"},
  };
  testing::expect_rewrites(cases, format_legal_citations);
}

// The title has one or two digits and the code name is in capitals, so "123 U.S.C. 45" and "42 usc
// 1983" stay. A section may carry one letter, as in "1983a", but not two, and "019" is refused for
// its leading zero.
TEST(LegalCitations, StatuteCitations) {
  // "Part" is accepted for C.F.R. alone, where it replaces the section sign. Spoken "nineteen
  // eighty three" is joined from 19 and 83 into 1983.
  const RewriteCase cases[] = {
      {"42 USC section 1983", "42 U.S.C. § 1983"},
      {"under 42 U.S.C. sec. 1983.", "under 42 U.S.C. § 1983."},
      {"forty two USC nineteen eighty three", "42 U.S.C. § 1983"},
      {"40 CFR part 60", "40 C.F.R. Part 60"},
      {"40 C.F.R. 60.5 applies", "40 C.F.R. § 60.5 applies"},
      {"42 USC 1983a", "42 U.S.C. § 1983a"},
      {"42 USC 1320-2", "42 U.S.C. § 1320-2"},
      {"42 U.S.C. §§ 1983", "42 U.S.C. § 1983"},
      // Unchanged rows.
      {"42 U.S.C. § 1983", "42 U.S.C. § 1983"},
      {"40 C.F.R. Part 60", "40 C.F.R. Part 60"},
      {"42 usc 1983", "42 usc 1983"},
      {"123 U.S.C. 45", "123 U.S.C. 45"},
      {"42 U.S.C. part 60", "42 U.S.C. part 60"},
      {"a42 USC 1983", "a42 USC 1983"},
      {"42 USC 1983xy", "42 USC 1983xy"},
      {"42 USC 019", "42 USC 019"},
  };
  testing::expect_rewrites(cases, format_legal_citations);
}

// Subdivisions alternate between letters and numbers, and a letter at the third level becomes a
// capital: "26 b 4 a" gives "26(b)(4)(A)". A single spaced letter is too weak, so "rule 12 b"
// stays, while the hyphen in "rule 12-b" is enough.
TEST(LegalCitations, RuleCitations) {
  // "Rule 4 a 1" changes before a full stop but not before "here", where "a" could be an article.
  // Words between "rule" and the number must name a procedure, so "rule of thumb" is skipped.
  const RewriteCase cases[] = {
      {"rule 12 b 6", "rule 12(b)(6)"},
      {"Rule 26 b 4 a.", "Rule 26(b)(4)(A)."},
      {"rule of civil procedure twelve b six", "rule of civil procedure 12(b)(6)"},
      {"Rule of Criminal Appellate Procedure 4 b 1, then", "Rule of Criminal Appellate Procedure 4(b)(1), then"},
      {"rule 12-b", "rule 12(b)"},
      {"rule 12 b 6a", "rule 12(b)(6)(A)"},
      {"rule 12b6", "rule 12(b)(6)"},
      {"under rule 4 a 1.", "under rule 4(a)(1)."},
      {"RULE 56 c twenty one", "RULE 56(c)(21)"},
      // Unchanged rows.
      {"rule 12 b", "rule 12 b"},
      {"rule 12 bb", "rule 12 bb"},
      {"rule 12(b)(6)", "rule 12(b)(6)"},
      {"under rule 4 a 1 here", "under rule 4 a 1 here"},
      {"rule of thumb 12 b 6", "rule of thumb 12 b 6"},
      {"rule 12 b-6-xy", "rule 12 b-6-xy"},
      {"rule of evidence 403", "rule of evidence 403"},
  };
  testing::expect_rewrites(cases, format_legal_citations);
}

// Without "rule" in front, "12 b 6" is no citation, and the no-break space and the four-byte
// character must come back byte for byte.
TEST(LegalCitations, TextWithoutTriggerIsReturnedUntouched) {
  const std::string text = "Nothing here\u00a0at all \xF0\x9F\x98\x80, 12 b 6.";
  EXPECT_EQ(format_legal_citations(text), text);
  EXPECT_EQ(format_legal_citations(""), "");
}

// Lowercasing the whole text changes byte lengths (İ grows, the Kelvin and Ohm signs shrink), so
// offsets taken from a lowercased copy would land in the wrong place, even inside a character.
TEST(LegalCitations, OffsetsStayOnTheTextAsWritten) {
  const RewriteCase cases[] = {
      {"İİİİ 42 USC 1983", "İİİİ 42 U.S.C. § 1983"},
      {"\u212A\u212A\u212A Smith v. Jones 547 F second 100", "\u212A\u212A\u212A Smith v. Jones, 547 F.2d 100"},
      {"\u2126\u2126 rule 12 b 6 and rule 9 b", "\u2126\u2126 rule 12(b)(6) and rule 9 b"},
      {"Smith v. \u212Aent 547 U.S. 123", "Smith v. \u212Aent, 547 U.S. 123"},
      {"İstanbul Ltd. v. Öz 5 U.S. 7 İİ", "İstanbul Ltd. v. Öz, 5 U.S. 7 İİ"},
  };
  testing::expect_rewrites(cases, format_legal_citations);

  const std::string text = "İİ \u212A 42 USC 1983";
  // The tokens are the dotted capitals, the Kelvin sign, "42", "USC" and "1983". The first covers
  // four bytes as written but six once lowercased, so a token's length must never be used to find
  // its end.
  const auto tokens = tokenize_citation_text(text);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].text, "i\u0307i\u0307");  // full mapping, longer than written
  EXPECT_EQ(tokens[0].end, std::string("İİ").size());
  EXPECT_EQ(tokens[1].text, "k");
  // Cutting by offset returns the capitals of the original, which the token's own text has lost.
  EXPECT_EQ(text.substr(tokens[3].start, tokens[3].end - tokens[3].start), "USC");
}

TEST(LegalCitations, NumberReaders) {
  // Commas take no index of their own: "two" is token 5, "one" is token 8 and the second "oh" is
  // token 11.
  const std::string text = "five hundred and forty seven, two thousand six, one oh three, oh five";
  const CitationText ct{text, tokenize_citation_text(text)};
  EXPECT_EQ(spoken_number_groups(ct, 0).joined(), "547");
  // next is the index after the last word used; the reader takes tokens 0 to 4, including "and".
  EXPECT_EQ(spoken_number_groups(ct, 0).next, 5u);
  EXPECT_EQ(spoken_number_groups(ct, 5).joined(), "2006");
  EXPECT_EQ(spoken_number_groups(ct, 8).joined(), "103");
  EXPECT_TRUE(spoken_number_groups(ct, 11).groups.empty());  // "oh" first reads nothing
  EXPECT_FALSE(parse_number_at(ct, 11, 4));
  // This reads backwards from an exclusive end: the number that stops before token 11 is "one oh
  // three", which starts at token 8.
  const auto ending = number_ending_at(ct, 11, 4);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->digits, "103");
  EXPECT_EQ(ending->index, 8u);
}

// Both conditions must hold, and the edition is compared exactly, so "LEGAL" leaves the text alone
// even while the switch is on.
TEST(LegalCitationSwitch, FormatsOnlyForTheLegalEditionWhileSwitchedOn) {
  const std::string text = "See rule 12 b 6 and 42 USC 1983.";
  const std::string formatted = "See rule 12(b)(6) and 42 U.S.C. § 1983.";
  EXPECT_EQ(format_legal_citations_for_edition(text, "legal", true), formatted);
  for (auto edition : {"general", "healthcare", "finance", "insurance", "", "LEGAL"}) {
    EXPECT_EQ(format_legal_citations_for_edition(text, edition, true), text) << edition;
  }
  // The absent edition is checked apart from the loop, whose list holds plain strings.
  EXPECT_EQ(format_legal_citations_for_edition(text, std::nullopt, true), text);
  EXPECT_EQ(format_legal_citations_for_edition(text, "legal", false), text);
}

}  // namespace
}  // namespace ferrowhistle::context_rules
