/*
 * Short texts go through clean_punctuation_and_caps and the whole output is compared, so a row
 * pins spacing, capitals, acronym case and the closing full stop together. The first table covers
 * general behaviour, the second full stops that end no sentence, and the third when a full stop is
 * added at the end. The last two tests call the helpers fix_acronym_case and parse_number_word
 * directly. Rows share no state, so they can be added or reordered freely.
 */
#include "services/cleanup/punctuation_cleanup.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

struct Case {
  const char* text;
  // Turns on the acronym list: "the usa and the uk" becomes "The USA and the UK" with true but
  // "The usa and the uk" with false. The pronoun does not depend on it: "so i, i said" is raised
  // with false.
  bool english;
  const char* expected;
};

TEST(CleanPunctuationAndCaps, SpacingPronounAcronymsAndCapitals) {
  // Word count alone cannot decide the closing full stop: "thank you very much all" gets one and
  // "the usa and the uk" does not, though both have five words. After "!" or "?" the next word is
  // raised, but after a full stop on the same line it keeps its case, hence "Yes. no! Maybe?
  // Sure". Raising a first letter can lengthen the text, as \xC3\x9F becomes "SS".
  const Case cases[] = {
      {"", true, ""},
      {"hello , world .", true, "Hello, world."},
      {"wait ! really ? yes ; no : maybe", false, "Wait! Really? Yes; no: maybe."},
      {"a   b", false, "A b"},
      {"i think i'm right", true, "I think I'm right"},
      {"ii and i5 and don'i", false, "Ii and i5 and don'i"},
      {"so i, i said", false, "So I, I said"},
      {"the usa and the uk", true, "The USA and the UK"},
      {"the usa and the uk", false, "The usa and the uk"},
      {"Urls", true, "URLs"},
      {"apis,pdfs and https", true, "APIs,PDFs and HTTPS"},
      {"usable ukulele", true, "Usable ukulele"},
      // A part of an address or a file name keeps its case.
      {"see harbor.co.uk or usa.gov or pdf@acme.com and report.pdf", true,
       "See harbor.co.uk or usa.gov or pdf@acme.com and report.pdf."},
      {"the uk, the usa_", true, "The UK, the USA_"},
      {"yes. no! maybe? sure", false, "Yes. no! Maybe? Sure"},
      {"see: item", false, "See: item"},
      {"done. 2 items follow. then more", false, "Done. 2 items follow. then more."},
      {"he said. \"quiet\" now", false, "He said. \"quiet\" now"},
      {"thank you very much", false, "Thank you very much"},
      {"thank you very much all", false, "Thank you very much all."},
      {"this sentence ends in 42", false, "This sentence ends in 42."},
      {"this text ends with a (bracket)", false, "This text ends with a (bracket)"},
      {"this text ends with a bang!", false, "This text ends with a bang!"},
      {"a \n b", false, "A\nB"},
      {"first line  \n  \n second", false, "First line\n\nSecond"},
      {"\xC3\xA9t\xC3\xA9 fini! \xC3\x9F ok", false, "\xC3\x89t\xC3\xA9 fini! SS ok"},
      {"  trailing space  ", false, "Trailing space"},
  };
  for (const Case& c : cases) {
    // The input is printed with a failure because the loop gives no other sign of which row broke.
    // EXPECT lets the remaining rows run.
    EXPECT_EQ(clean_punctuation_and_caps(c.text, c.english), c.expected) << c.text;
  }
}

// A full stop inside a word or before a lowercase word ends no sentence; the recogniser writes a
// capital after the full stops that end its sentences.
TEST(CleanPunctuationAndCaps, FullStopsThatEndNoSentence) {
  // A line break does what a full stop alone does not: "closed. the" keeps its small letter, while
  // "done.\nthen" becomes "Done.\nThen". The single i inside "i.e." must not be taken for the
  // pronoun, so it stays small in mid-sentence and is raised only where it opens the text.
  const Case cases[] = {
      {"the adjuster arrives at 3 p.m. on Monday.", true, "The adjuster arrives at 3 p.m. on Monday."},
      {"Acme Roofing Inc. on Elm St. in Dayton", true, "Acme Roofing Inc. on Elm St. in Dayton."},
      {"see e.g. the photos, i.e. the roof", true, "See e.g. the photos, i.e. the roof."},
      {"i.e. the roof, and i think so", true, "I.e. the roof, and I think so."},
      {"write to dana.lee@acme.com today", true, "Write to dana.lee@acme.com today."},
      {"give 2.5 mg", false, "Give 2.5 mg"},
      {"the claim is closed. the insured agreed", false, "The claim is closed. the insured agreed."},
      // Still sentence ends.
      {"the claim is closed. The insured agreed", false, "The claim is closed. The insured agreed."},
      {"it was Mr. Smith. he called", false, "It was Mr. Smith. he called."},
      {"done.\nthen more", false, "Done.\nThen more"},
      {"wait... what", false, "Wait... what"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_punctuation_and_caps(c.text, c.english), c.expected) << c.text;
  }
}

// The closing full stop goes only after a last line that is a sentence.
TEST(CleanPunctuationAndCaps, ClosingFullStopOnlyAfterASentence) {
  // Many rows come in pairs that differ in one respect. "3. Photos of the damage" stays open, but
  // a second sentence in the same item earns the full stop. "Thanks," followed by "Anna" is a
  // signature, while "Thanks," followed by a full sentence is not. Lines after "1)" or a dash keep
  // their small first letter, whereas plain new lines are raised.
  const Case cases[] = {
      // List items.
      {"3. Photos of the damage", false, "3. Photos of the damage"},
      {"items:\n1) the roof over the garage", false, "Items:\n1) the roof over the garage"},
      {"damaged:\n\xE2\x80\x94 sofa\n\xE2\x80\x94 television set", false,
       "Damaged:\n\xE2\x80\x94 sofa\n\xE2\x80\x94 television set"},
      {"next steps:\ndocument the damage\ncall the agent", false, "Next steps:\nDocument the damage\nCall the agent"},
      // Label lines.
      {"Policy period: January 1st to December 31st", false, "Policy period: January 1st to December 31st"},
      {"loss date: march 3\ncause of loss: hail", false, "Loss date: march 3\nCause of loss: hail"},
      // Signature lines under a closing.
      {"thank you for your patience.\nBest regards,\nDana Lee\nSenior Claims Adjuster", false,
       "Thank you for your patience.\nBest regards,\nDana Lee\nSenior Claims Adjuster"},
      {"we will call you soon.\nThanks,\nAnna", false, "We will call you soon.\nThanks,\nAnna"},
      // Sentences.
      {"the adjuster will call you tomorrow", false, "The adjuster will call you tomorrow."},
      {"Dear Ms. Lee:\n\nthank you for your letter", false, "Dear Ms. Lee:\n\nThank you for your letter."},
      {"Hi Sam,\nthe adjuster will call you tomorrow", false, "Hi Sam,\nThe adjuster will call you tomorrow."},
      {"3. Photos of the roof. The gutters too", false, "3. Photos of the roof. The gutters too."},
      {"the insured called\nhe will send the photos", false, "The insured called\nHe will send the photos."},
      {"Thanks,\nthe adjuster will call you tomorrow morning", false,
       "Thanks,\nThe adjuster will call you tomorrow morning."},
      {"the wind deductible is 2%", false, "The wind deductible is 2%."},
      {"Wind deductible: 2%", false, "Wind deductible: 2%"},
      // After a label, a clause, an aim or (in a take of one line) a subject and its verb is a
      // sentence; a value that opens with "to" and a determiner, or a phrase with no verb, is the
      // field's.
      {"reminder: after the appraisal call the mortgagee", false, "Reminder: after the appraisal call the mortgagee."},
      {"one option: to total the vehicle", false, "One option: to total the vehicle."},
      {"payment: to the mortgagee and the insured", false, "Payment: to the mortgagee and the insured"},
      {"note: in the hallway the baseboards are swollen", false, "Note: in the hallway the baseboards are swollen."},
      {"update: the roofer has not sent the photos", false, "Update: the roofer has not sent the photos."},
      {"status: we are waiting on the appraisal", false, "Status: we are waiting on the appraisal."},
      {"status: in review with the field adjuster", false, "Status: in review with the field adjuster"},
      {"the roof is done\nnote: the gutters are next", false, "The roof is done\nNote: the gutters are next"},
      {"damage: water stains on the north bedroom ceiling", false, "Damage: water stains on the north bedroom ceiling"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_punctuation_and_caps(c.text, c.english), c.expected) << c.text;
  }
}

// Both arguments are changed: the word is added to the end of the output in its corrected case and
// then cleared, so a caller can collect the next word in the same string.
TEST(FixAcronymCase, AppendsAndEmptiesTheWord) {
  // Text already in the output shows that the call appends and does not overwrite.
  std::string out = "x ";
  std::string word = "Gpu";
  fix_acronym_case(word, out);
  EXPECT_EQ(out, "x GPU");
  EXPECT_TRUE(word.empty());
  // The emptied string is filled again for a plural, whose ending must stay small: "GPUs", not
  // "GPUS". No space is put between the two results.
  word = "GPUs";
  fix_acronym_case(word, out);
  EXPECT_EQ(out, "x GPUGPUs");
}

// Letter case and punctuation around the word are ignored, but what remains must equal a listed
// word in full.
TEST(ParseNumberWord, AcceptsTheListedWordsOnly) {
  for (const char* word : {"Five,", "(twenty)", "HUNDRED", "half", "point", "one", "fifteen", "Thirteen", "nineteen",
                           "sixty", "Seventy", "eighty", "ninety."}) {
    EXPECT_TRUE(parse_number_word(word)) << word;
  }
  // "none" contains "one" and "sixtyish" starts with "sixty", so a search for part of a word would
  // wrongly accept them. Digits are refused, and so are "zero" and input with no letters at all.
  for (const char* word : {"zero", "5", "", "..", "fives", "none", "sixtyish"}) {
    EXPECT_FALSE(parse_number_word(word)) << word;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
