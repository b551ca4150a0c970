/*
 * Tables of short dictated phrases pin down when a word that names a punctuation mark or a break
 * is meant as an ordinary word and when it is a command to write the mark. Each row puts one
 * occurrence in brackets; check removes the brackets, looks the phrase up as a spoken mark and
 * asks mark_word_sense about that offset in the plain text. The rows share no state, so their
 * order does not matter. Many come in near pairs that differ in a word or two but expect opposite
 * answers, so a rule loosened for one row tends to show up as a failure in its partner.
 */
#include "services/cleanup/mark_word_sense.h"

#include <gtest/gtest.h>

#include <string>

#include "services/cleanup/spoken_marks.h"
#include "util/text_case.h"

namespace ferrowhistle::cleanup {
namespace {

// The mark word asked about stands in brackets: "the waiting [period] ended".
struct SenseCase {
  // Exactly one bracketed phrase per row, because check takes the first '[' and the first ']'.
  // Other mark words may stand outside the brackets; they are context and are not asked about.
  const char* text;
  MarkWordSense sense;
};

constexpr MarkWordSense kWord = MarkWordSense::Word;
constexpr MarkWordSense kCommand = MarkWordSense::Command;

// In "the waiting [period] ended" the brackets are at 12 and 19, the phrase is the 6 characters
// from 13, and once both brackets are gone the word itself starts at 12. That is why open can be
// passed on as the offset of the mark word.
void check(const SenseCase& c) {
  std::string text = c.text;
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  // A row without both brackets has to stop here, since npos would make the offsets below
  // meaningless. A failed ASSERT returns from check only, so the calling loop still goes on to its
  // next row.
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << c.text;
  // Only the lookup key is lowercased. The text keeps its capitals, so a row with "[DOT]" finds
  // the mark by "dot" while mark_word_sense still sees "DOT".
  const std::string phrase = text::ascii_lowercase(text.substr(open + 1, close - open - 1));
  // The later bracket goes first. Erasing the one at 12 first would move the other from 19 to 18,
  // and erase(19) would then take the space after it.
  text.erase(close, 1);
  text.erase(open, 1);
  const SpokenMark* mark = spoken_mark_named(phrase);
  // The next line dereferences mark, so a phrase that names no spoken mark must end the row here.
  ASSERT_NE(mark, nullptr) << phrase;
  // The message prints the row with its brackets, which shows which occurrence failed when a mark
  // word appears more than once.
  EXPECT_EQ(mark_word_sense(text, open, *mark), c.sense) << c.text;
}

// Small differences carry these rows. "a 30 day [period] ends" has a singular unit and is the
// word, while "for 10 days [period]" is a finished phrase and so a command; "for one day [period]"
// is a command too, though its unit is singular. "the last [period] counted twice" is the word,
// but "we paid the roofer last [period]" is not, because there "last" belongs to the verb. A
// change to one rule should be tried against both sides.
TEST(MarkWordSense, Period) {
  const SenseCase cases[] = {
      // A stretch of time the word before names.
      {"the waiting [period] ended", kWord},
      {"the appraisal [period] closes Friday", kWord},
      {"the drying [period] took six days", kWord},
      {"during the policy [period] the insured filed twice", kWord},
      {"during a three month [period] the roof leaked twice", kWord},
      {"a 30 day [period] ends", kWord},
      {"during a twenty one day [period] the car sat in storage", kWord},
      {"The grace [period]\nThe insured paid late", kWord},
      // After a determiner that may end its phrase, the noun while the clause goes on.
      {"which [period] applies", kWord},
      {"her [period] came late", kWord},
      {"this [period] is over", kWord},
      {"the [period] ends", kWord},
      {"the [period] of restoration", kWord},
      // The noun of a phrase a determiner opens: after a word that is only an adjective, after one
      // that is also a noun where a preposition of time opens the clause, after a noun that is the
      // subject of what follows.
      {"for an indefinite [period]", kWord},
      {"for an unknown [period] the pump was off", kWord},
      {"after a brief [period] the alarm stopped", kWord},
      {"during the shutdown [period] the tenant lost income", kWord},
      {"during the outage [period] the freezer thawed", kWord},
      {"the vacancy [period] started when the tenant moved out", kWord},
      {"the last [period] counted twice", kWord},
      // Right before another mark.
      {"during that [period] period", kWord},
      {"the contestability [period] comma we", kWord},
      // Near misses: the command.
      {"for 10 days [period] rental was paid", kCommand},
      {"$35 per day [period] rental ends", kCommand},
      {"twice a week [period] mileage is covered", kCommand},
      {"for one day [period] the rental was paid", kCommand},
      {"for her [period] new line", kCommand},
      {"I called her [period] it went to voicemail", kCommand},
      {"like this [period] the roof", kCommand},
      {"frame time [period] the vehicle is drivable", kCommand},
      {"we paid last week [period] new line", kCommand},
      {"the roof is old [period] the insured wants a new one", kCommand},
      {"the insured replaced the faucet [period] the leak stopped", kCommand},
      {"we finished the inspection [period] the roof is a total loss", kCommand},
      {"a copy of the policy [period]", kCommand},
      {"during that period [period] period", kCommand},
      {"the insured paid late [period]", kCommand},
      {"pay the lienholder first [period]", kCommand},
      {"we paid the roofer last [period] new line", kCommand},
      {"in the kitchen [period] the floor is wet", kCommand},
      {"towed to Ace Towing [period] storage is extra", kCommand},
      // A preposition or "to" that opens a sentence of its own after the word: the command, after a
      // noun, after a stretch's word, after an adjective that can be a noun.
      {"we measured the den [period] in the hallway the carpet is wet", kCommand},
      {"the agent mailed the form [period] to sign it the insured needs a witness", kCommand},
      {"we finished the restoration [period] in the end the owner paid", kCommand},
      {"the roof is the original [period] in the shed the roof is new", kCommand},
      // Where the phrase before is the subject of what follows, the word.
      {"the notice [period] for cancellations is ten days", kWord},
      {"the policy [period] in the declarations is wrong", kWord},
      {"the stray [period] after the amount confused the bank", kWord},
      {"we were away for a short [period] in May", kWord},
      // A note with no verb ends before it; "scratch that" retracts before any sentence.
      {"called the shop period no reply [period] will call again", kCommand},
      {"no luck [period] the line was busy", kCommand},
      {"she called Monday period scratch that [period] did she call Tuesday", kCommand},
      {"scratch that [period] of the project", kWord},
  };
  // Rows are independent, so one run lists all the failing phrases instead of stopping at the
  // first.
  for (const SenseCase& c : cases) check(c);
}

// The shape of a phrase does not settle it. "please remove the extra [comma] after the insured's
// name" and "we met the insured [comma] after the inspection" both run determiner, modifier, mark,
// "after"; they part because "insured" can stand as a noun by itself and "extra" seldom does. In
// the same way "one [comma] in the payee line" is the word, while "which one [comma] the red car"
// has already finished its noun phrase.
TEST(MarkWordSense, Comma) {
  const SenseCase cases[] = {
      {"add a [comma] after the date", kWord},
      {"remove the [comma]", kWord},
      {"this [comma] is wrong", kWord},
      {"please remove that [comma] period", kWord},
      {"the missing [comma] changes the meaning", kWord},
      {"please add the missing [comma]", kWord},
      {"a misplaced [comma] made the clause ambiguous", kWord},
      {"a stray [comma] split the amount", kWord},
      {"the second [comma] should be a period", kWord},
      {"the last [comma] in the list", kWord},
      // Near misses.
      {"the roof [comma] and the gutters", kCommand},
      {"the claim [comma] was closed", kCommand},
      {"the insured said no [comma] the claim", kCommand},
      {"wait no [comma] period", kCommand},
      {"he called the agent [comma] the adjuster and the roofer", kCommand},
      {"the damage was minor [comma] the insured declined to file", kCommand},
      {"the insured [comma] a retired teacher", kCommand},
      {"we met the insured [comma] at her home", kCommand},
      {"please sign the enclosed [comma] then return it", kCommand},
      // After a modifier, the noun while its clause goes on; after a noun that modifies, only then.
      {"the serial [comma] in the list changes the meaning", kWord},
      {"the Oxford [comma] in the clause decides it", kWord},
      {"a stray [comma] that moved the decimal", kWord},
      {"a stray [comma] period", kWord},
      {"one [comma] in the payee line voided the check", kWord},
      {"the injured comma a pedestrian [comma] was taken to the hospital", kCommand},
      {"the roof [comma] in the back is damaged", kCommand},
      {"the insured [comma] who was home at the time", kCommand},
      {"which one [comma] the red car", kCommand},
      // A word seldom a noun after any determiner, before a phrase that ends the sentence.
      {"please remove the extra [comma] after the insured's name", kWord},
      {"fix the stray [comma] in the mailing address period", kWord},
      {"we paid the extra [comma] the deductible and the tax", kCommand},
      {"we met the insured [comma] after the inspection", kCommand},
      {"the adjuster called the individual [comma] after the hearing", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

// Here the ordinary sense is mostly the organ, so medical neighbours on either side count.
// "[colon] cancer screening" starts at offset 0 with nothing before it and must be settled by what
// follows, while "sigmoid [colon]" has nothing after it and must be settled by what precedes. A
// preposition is no proof of the word: "a sample of [colon] tissue" is the organ, but "route the
// file to [colon] subrogation" is a command.
TEST(MarkWordSense, Colon) {
  const SenseCase cases[] = {
      {"sigmoid [colon]", kWord},
      {"a spastic [colon]", kWord},
      {"[colon] cancer screening", kWord},
      {"the claimant had [colon] surgery in May", kWord},
      {"a sample of [colon] tissue", kWord},
      {"a history of [colon] problems", kWord},
      {"damage in [colon] tissue", kWord},
      {"a perforated [colon] period", kWord},
      {"the [colon] and the liver", kWord},
      {"her [colon] injury needs surgery", kWord},
      {"a ruptured [colon] from the impact", kWord},
      {"a lacerated [colon] and two broken ribs", kWord},
      {"an inflamed [colon] requiring rest", kWord},
      {"the report describes a twisted [colon]", kWord},
      {"[colon] surgery is planned for May", kWord},
      // Near misses.
      {"next task [colon] after the call send the photos", kCommand},
      {"one choice [colon] to repair the roof", kCommand},
      {"status [colon] in review", kCommand},
      {"a short note [colon] the insured called", kCommand},
      {"note [colon] call back", kCommand},
      {"to [colon] Dana Ortiz", kCommand},
      {"route the file to [colon] subrogation", kCommand},
      {"escalate the file to [colon] litigation", kCommand},
      {"new line from [colon] Mike Lee", kCommand},
      {"items damaged [colon] sofa", kCommand},
      {"the reasons are as follows [colon]", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

// The mark is looked up from the bracketed phrase, not from the test's name, so comma rows can sit
// in this table. "she typed [comma] rather than period" is the word because another mark is named
// against it; "the claim was denied [comma] instead of paid" has the same turn of phrase without a
// second mark and stays a command. The row with "semi colon" checks that the two-word spelling is
// found as well.
TEST(MarkWordSense, Semicolon) {
  const SenseCase cases[] = {
      {"the third [semicolon] in the rider is a typo", kWord},
      {"a needless [semicolon] that breaks the list", kWord},
      {"the [semicolon] after the first condition", kWord},
      {"take out the extra [semicolon] in the second paragraph", kWord},
      // Set against another mark word it is named.
      {"the adjuster wrote [semicolon] instead of colon in the heading", kWord},
      {"she typed [comma] rather than period", kWord},
      {"the roof was patched [semicolon] instead of the tarp we used plastic", kCommand},
      {"the claim was denied [comma] instead of paid", kCommand},
      // Near misses.
      {"the gutters are clogged [semicolon] the downspout is cracked", kCommand},
      {"we reviewed the photos [semicolon] in several the damage is hard to see", kCommand},
      {"the deck can be repaired [semi colon] the railing cannot", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

// Two rows hold the same sentence with the brackets moved: in "submit the form at dot dot texas
// dot gov" the first "dot" is the word and the second the command. The answer therefore belongs to
// an offset and cannot be worked out once for a whole text. Capitals do not decide either, as "the
// driver's [DOT] card" is the word and "acme [DOT] com" the command.
TEST(MarkWordSense, Dot) {
  const SenseCase cases[] = {
      {"the driver's [DOT] card expired", kWord},
      {"the truck carries [DOT] number 45521", kWord},
      {"a red [dot] new line see photo 4", kWord},
      {"a small red [dot] on the hood", kWord},
      {"polka [dot] fabric", kWord},
      {"the blue [dot] period", kWord},
      {"a chalk [dot] and numbered", kWord},
      {"the hit is marked with a chalk [dot] new line see photo 5", kWord},
      {"each hit has a paint [dot] new paragraph", kWord},
      {"a marker [dot] on each cracked tile", kWord},
      {"a spray paint [dot] on every hit", kWord},
      {"submit the form at [dot] dot texas dot gov", kWord},
      {"the page is at [dot] dot gov", kWord},
      // Near misses.
      {"acme [DOT] com", kCommand},
      {"claims at harbor [dot] com", kCommand},
      {"let's meet at the office [dot]", kCommand},
      {"the forms are at the office [dot] com", kCommand},
      {"she said [dot] dot dot nothing more", kCommand},
      {"submit the form at dot [dot] texas dot gov", kCommand},
      {"see quickmap [dot] dot dot ca dot gov", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

// Both words can name a thing, a car's dash or a cut, and what they touch tells them apart: "a
// knife [slash] across the top" is a cut, "wind [slash] hail" joins two nouns. In the rows with an
// aside, such as "the roof [dash] not the siding dash took the hail", the brackets mark the
// opening dash of the pair.
TEST(MarkWordSense, DashAndSlash) {
  const SenseCase cases[] = {
      {"the car's [dash] board was cracked", kWord},
      {"the cracked [dash] in the photo is new", kWord},
      {"the vinyl [dash] split along the seam", kWord},
      {"there is a long [slash] in the seat", kWord},
      {"a knife [slash] across the top", kWord},
      {"the tire had a deep [slash] on the sidewall", kWord},
      // Near misses: an aside, a join, a mark before a function word.
      {"the roofer [dash] a local contractor dash gave us a quote", kCommand},
      {"the roof [dash] not the siding dash took the hail", kCommand},
      {"a recorded statement [dash] and possibly an EUO", kCommand},
      {"the insured [slash] claimant", kCommand},
      {"wind [slash] hail", kCommand},
      {"the insured and [slash] or the claimant", kCommand},
      {"the repair [slash] replace decision", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

// Phrases of two words are bracketed whole, so the space inside is part of the name that is looked
// up, and the offset is that of the first word. "has no [hyphen]" at the end of the text is the
// word, but "a no [hyphen] fault state" runs on into a compound and is a command. "a water [line
// break]" is a broken pipe, not a request for a new line.
TEST(MarkWordSense, HyphenAndBreaks) {
  const SenseCase cases[] = {
      {"without the [hyphen]", kWord},
      {"the claim number has no [hyphen]", kWord},
      {"there is no [dash]", kWord},
      {"the date has no [slash]", kWord},
      {"an extra [hyphen] in the account number", kWord},
      {"the title has a stray [hyphen]", kWord},
      {"a missing [hyphen] in the policy number delayed the payment", kWord},
      {"start a [new line] for each item", kWord},
      {"a water [line break] in the crawl space", kWord},
      {"we found a sewer [line break] near the street", kWord},
      // Near misses.
      {"well [hyphen] known", kCommand},
      {"a no [hyphen] fault state", kCommand},
      {"a 30 [hyphen] to 60 day window", kCommand},
      {"the walk [hyphen] in cooler lost power", kCommand},
      {"a first [hyphen] time claimant", kCommand},
      {"his son [hyphen] in hyphen law", kCommand},
      {"a hit [hyphen] and hyphen run driver", kCommand},
      {"thank you for your patience [new paragraph] we will call", kCommand},
      {"I spoke with her [new paragraph] the insured agreed", kCommand},
  };
  for (const SenseCase& c : cases) check(c);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
