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

// "period" after a time-period word ends the sentence unless the line is only that phrase or the
// next word continues it.
TEST_F(GoldenDictations, PeriodAfterATimePeriodWord) {
  const Dictation cases[] = {
      {"insurance", "the insured has requested a copy of the policy period",
       "The insured has requested a copy of the policy."},
      {"insurance", "thank you for your payment period new line please call me",
       "Thank you for your payment.\nPlease call me."},
      {"insurance", "thank you for your review period new paragraph sincerely comma new line Dana Lee",
       "Thank you for your review.\n\nSincerely,\nDana Lee"},
      {"insurance", "4.5 hours of frame time period the vehicle is drivable period",
       "4.5 hours of frame time. The vehicle is drivable."},
      {"insurance", "the lease ends with the warranty period new line the roof is new",
       "The lease ends with the warranty.\nThe roof is new."},
      // The phrase alone on its line, or continued, keeps the word.
      {"insurance", "the grace period new line the insured paid late period", "The grace period\nThe insured paid late."},
      {"insurance", "billing period period", "Billing period."},
      {"insurance", "the policy period ends on June 30th period", "The policy period ends on June 30th."},
      {"insurance", "during the policy period the insured filed two claims period",
       "During the policy period the insured filed two claims."},
      {"insurance", "the waiting period was 30 days period", "The waiting period was 30 days."},
      {"insurance", "the waiting period ends", "The waiting period ends."},
      {"insurance", "the policy period period", "The policy period."},
      // A counted stretch of time ends the sentence before a lowercase word too.
      {"insurance", "the car was in the shop for 10 days period rental was paid period",
       "The car was in the shop for 10 days. Rental was paid."},
      {"insurance", "the family was out for two weeks period mold was found behind the vanity period",
       "The family was out for two weeks. Mold was found behind the vanity."},
      {"insurance", "allow 30 business days period payment follows the signed release period",
       "Allow 30 business days. Payment follows the signed release."},
      {"insurance", "the rental period ends after 30 days period", "The rental period ends after 30 days."},
      {"insurance", "the 30 days period ends on Friday period", "The 30 days period ends on Friday."},
  };
  for (const Dictation& d : cases) check(d);
}

// Only an article-like determiner makes a spoken mark or break the noun; after her, which, first,
// last and this "period" is the noun only while the clause goes on.
TEST_F(GoldenDictations, MarksAfterPronounsAndOrdinals) {
  const Dictation cases[] = {
      {"insurance", "which period applies question mark", "Which period applies?"},
      {"insurance", "her period came late period", "Her period came late."},
      {"healthcare", "her period came late period", "Her period came late."},
      {"insurance", "the last period counted twice period", "The last period counted twice."},
      {"insurance", "which period question mark", "Which period?"},
      {"insurance", "I called her period it went to voicemail period", "I called her. It went to voicemail."},
      {"insurance", "we paid the roofer last period new line thanks", "We paid the roofer last.\nThanks."},
      {"insurance", "the drawing should look like this period new line thanks",
       "The drawing should look like this.\nThanks."},
      {"insurance", "I left a voicemail for her period she has not called back period",
       "I left a voicemail for her. She has not called back."},
      {"insurance", "can you send me a copy of that question mark", "Can you send me a copy of that?"},
      {"insurance", "we will decide after that period new line thanks", "We will decide after that.\nThanks."},
      {"insurance", "I spoke with her new paragraph the insured agreed period", "I spoke with her\n\nThe insured agreed."},
      {"insurance", "pay the lienholder first period", "Pay the lienholder first."},
      {"insurance", "the drawing should look like this period", "The drawing should look like this."},
      {"insurance", "which one comma the red car or the blue one question mark",
       "Which one, the red car or the blue one?"},
      // After an article the mark is the noun.
      {"insurance", "the letter has a comma splice period", "The letter has a comma splice."},
      {"insurance", "please remove the colon after the date period", "Please remove the colon after the date."},
      {"insurance", "start a new paragraph for each vehicle period", "Start a new paragraph for each vehicle."},
      {"insurance", "this comma is not needed period", "This comma is not needed."},
  };
  for (const Dictation& d : cases) check(d);
}

// "dash", "slash", "hyphen" and the spoken breaks are marks before function words; noun compounds
// keep the word.
TEST_F(GoldenDictations, JoiningMarksBeforeFunctionWords) {
  const Dictation cases[] = {
      {"insurance", "to colon Dana Ortiz new line from colon Mike Lee new line re colon water loss",
       "To: Dana Ortiz\nFrom: Mike Lee\nRe: water loss"},
      {"insurance", "the fence is down period new paragraph and the shed roof is gone period",
       "The fence is down.\n\nAnd the shed roof is gone."},
      {"insurance", "pay the insured next line or the lienholder if named period",
       "Pay the insured\nOr the lienholder if named."},
      {"insurance", "start a new line for each item period", "Start a new line for each item."},
      {"insurance", "a colon resection", "A colon resection"},
      {"insurance", "the insured and slash or the claimant must sign period",
       "The insured and/or the claimant must sign."},
      {"insurance", "a recorded statement dash and possibly an EUO dash before we decide period",
       "A recorded statement \xE2\x80\x94 and possibly an EUO \xE2\x80\x94 before we decide."},
      {"insurance", "a 30 hyphen to 60 day window", "A 30-to 60 day window."},
      // Noun compounds.
      {"insurance", "the colon cancer screening is covered period", "The colon cancer screening is covered."},
      {"insurance", "the car's dash board was cracked period", "The car's dash board was cracked."},
      {"insurance", "there is a knife slash mark on the seat period", "There is a knife slash mark on the seat."},
      {"insurance", "the policy period ends tomorrow period", "The policy period ends tomorrow."},
  };
  for (const Dictation& d : cases) check(d);
}

// The recogniser's stutter goes; a double English uses on purpose stays.
TEST_F(GoldenDictations, StutteredDoubles) {
  const Dictation cases[] = {
      {"insurance", "I I spoke with the the contractor period", "I spoke with the contractor."},
      {"insurance", "we we inspected the roof on on Monday period", "We inspected the roof on Monday."},
      {"insurance", "the roof had had prior repairs period", "The roof had had prior repairs."},
      {"insurance", "he said that that was fine period", "He said that that was fine."},
      {"insurance", "the claim number is 4 4 7 1 period", "The claim number is 4 4 7 1."},
      {"insurance", "the loss was in Walla Walla period", "The loss was in Walla Walla."},
      // At a sentence end too; across a sentence end the word is said again on purpose.
      {"insurance", "the hail damaged the roof roof period", "The hail damaged the roof."},
      {"insurance", "it was the best offer the insured had had period", "It was the best offer the insured had had."},
      {"insurance", "we inspected the roof period roof damage was minor period",
       "We inspected the roof. Roof damage was minor."},
      {"insurance", "the claim number ends in 4 4 period", "The claim number ends in 4 4."},
  };
  for (const Dictation& d : cases) check(d);
}

// "at" before a domain that "dot" joined is the address's "@" after a local part: a dotted name or
// a mailbox word.
TEST_F(GoldenDictations, SpokenEmailAddress) {
  const Dictation cases[] = {
      {"insurance", "write to dana underscore lee at harbor dot net period", "Write to dana_lee@harbor.net."},
      {"insurance", "adjuster dana dot lee at acme dot com", "Adjuster dana.lee@acme.com."},
      {"insurance", "e-mail the adjuster at dana dot lee at acme dot com period",
       "E-mail the adjuster at dana.lee@acme.com."},
      {"insurance", "questions go to support at acme dot com period", "Questions go to support@acme.com."},
      {"insurance", "write to claims at harbor dot co dot uk period", "Write to claims@harbor.co.uk."},
      // A verb, a noun or an article before "at": a place.
      {"insurance", "the vehicle is listed at autotrader dot com", "The vehicle is listed at autotrader.com."},
      {"insurance", "she works at walmart dot com period", "She works at walmart.com."},
      {"insurance", "the claim was filed at acme dot com period", "The claim was filed at acme.com."},
      {"insurance", "we reviewed the claims at acme dot com period", "We reviewed the claims at acme.com."},
      {"insurance", "the insured lives in the uk period", "The insured lives in the UK."},
      {"insurance", "meet me at the office", "Meet me at the office."},
      {"insurance", "send the photos to claims at harborinsurance dot com period",
       "Send the photos to claims@harborinsurance.com."},
      {"insurance", "copy dana dot lee at harbor dot net period", "Copy dana.lee@harbor.net."},
      {"insurance", "send it to dana dot lee at sign acme dot com period", "Send it to dana.lee@acme.com."},
      // Places and times stay words.
      {"insurance", "let's meet at the office dot", "Let's meet at the office."},
      {"insurance", "the inspection is at 3 p.m. on Friday period", "The inspection is at 3 p.m. on Friday."},
      {"insurance", "the forms are online at harborinsurance dot com period",
       "The forms are online at harborinsurance.com."},
      {"insurance", "e-mail us at www dot harbor dot com period", "E-mail us at www.harbor.com."},
  };
  for (const Dictation& d : cases) check(d);
}

// Call notes and letters of the kind an adjuster dictates, start to end.
TEST_F(GoldenDictations, CallNotesAndCoverageLetters) {
  const Dictation cases[] = {
#include "golden_call_notes.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// Memos, call notes and e-mails whose lines open with function words, whose sentences end on a
// counted stretch of time and which hold more than one address.
TEST_F(GoldenDictations, MemosCallNotesAndEmails) {
  const Dictation cases[] = {
#include "golden_memos.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// A filler goes with the commas around it, but the comma that closes an appositive stays.
TEST_F(GoldenDictations, FillersRemovedWhenAsked) {
  PostprocessOptions options;
  options.remove_fillers = true;
  const Dictation cases[] = {
      {"insurance", "um so the uh adjuster will call you tomorrow", "So the adjuster will call you tomorrow."},
      {"insurance", "My agent, Ray Chen, um, sent the form.", "My agent, Ray Chen, sent the form."},
      {"insurance", "my agent comma Ray Chen comma um comma sent the form period",
       "My agent, Ray Chen, sent the form."},
      {"insurance", "the insured comma a retired teacher comma uh comma called twice period",
       "The insured, a retired teacher, called twice."},
      {"insurance", "I was comma um comma thinking about the estimate", "I was thinking about the estimate."},
      {"insurance", "after the inspection comma the roofer comma um comma called me period",
       "After the inspection, the roofer called me."},
  };
  for (const Dictation& d : cases) check(d, options);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
