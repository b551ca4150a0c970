// Whole dictations through the clean-up chain as a take runs it (spoken commands on, the default
// switches, a real database with the edition's stored shortcuts), compared with the exact text
// the user receives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dictionary_database.h"
#include "services/cleanup/postprocess.h"
#include "services/expander/snippet_rows.h"
#include "util/json_text.h"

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
      {"insurance", "the grace period new line the insured paid late period",
       "The grace period\nThe insured paid late."},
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
      // A count before a unit names a length of time: "period" after it is the noun; a count of one
      // after no determiner may end the sentence.
      {"insurance", "during a three month period the roof leaked twice",
       "During a three month period the roof leaked twice."},
      {"insurance", "for a 30 day period the rental is covered", "For a 30 day period the rental is covered."},
      {"insurance", "for a 90-day period the rental is covered", "For a 90-day period the rental is covered."},
      {"insurance", "for a ninety day period the rental is covered", "For a ninety day period the rental is covered."},
      {"insurance", "the insured has a fourteen day period to respond",
       "The insured has a fourteen day period to respond."},
      {"insurance", "during a sixty day period the roof leaked twice",
       "During a sixty day period the roof leaked twice."},
      {"insurance", "over a seventy-five day period the claim stayed open",
       "Over a seventy-five day period the claim stayed open."},
      {"insurance", "the car was in the shop for eighty days period rental was paid period",
       "The car was in the shop for eighty days. Rental was paid."},
      {"insurance", "we granted a 30 day period", "We granted a 30 day period."},
      {"insurance", "a one year period the roof leaked", "A one year period the roof leaked."},
      {"insurance", "the car was in the shop for one day period the rental was paid",
       "The car was in the shop for one day. The rental was paid."},
      {"insurance", "over a period of two weeks the leak got worse", "Over a period of two weeks the leak got worse."},
      {"insurance", "a 30 day period ends", "A 30 day period ends"},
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
      {"insurance", "I spoke with her new paragraph the insured agreed period",
       "I spoke with her\n\nThe insured agreed."},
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
      // A local part joined by a said "hyphen"; a hyphenated word the recogniser wrote is the
      // sentence's.
      {"insurance", "send it to claims hyphen intake at northway dot com", "Send it to claims-intake@northway.com."},
      {"insurance", "write to claims dot intake at northway dot com", "Write to claims.intake@northway.com."},
      {"insurance", "reply to the e-mail at acme dot com", "Reply to the e-mail at acme.com."},
      {"insurance", "write to claims at harbor hyphen mutual dot com period", "Write to claims@harbor-mutual.com."},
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

// Right before another sentence-mark command a mark word is the noun: no ":" or "." is written
// before a "." or ",". The same mark said twice is the noun only after a determiner.
TEST_F(GoldenDictations, MarkWordsBeforeAMark) {
  const Dictation cases[] = {
      {"insurance", "no claims were reported during that period period", "No claims were reported during that period."},
      {"insurance", "the scan showed a perforated colon period", "The scan showed a perforated colon."},
      {"insurance", "within the contestability period comma we requested the records",
       "Within the contestability period, we requested the records."},
      {"insurance", "the scan showed a perforated colon, period.", "The scan showed a perforated colon."},
      {"insurance", "was the loss reported within that period question mark",
       "Was the loss reported within that period?"},
      {"insurance", "please remove that comma period", "Please remove that comma."},
      {"insurance", "the loss falls outside this period period", "The loss falls outside this period."},
      // The marks themselves.
      {"insurance", "the sigmoid colon period", "The sigmoid colon."},
      {"insurance", "the colon comma the liver", "The colon, the liver"},
      {"insurance", "the policy period period", "The policy period."},
      {"insurance", "the roof was replaced period period", "The roof was replaced."},
      {"insurance", "the insured agreed comma period", "The insured agreed."},
      {"insurance", "the insured paused period period period then agreed", "The insured paused... then agreed."},
      {"insurance", "the insured said scratch that comma the adjuster said so period", "The adjuster said so."},
      // "dot" before a mark is the noun, save in a series of three.
      {"insurance", "she circled the blue dot period", "She circled the blue dot."},
      {"insurance", "the tag had a green dot comma and the box was sealed",
       "The tag had a green dot, and the box was sealed."},
      {"insurance", "the dot is red", "The dot is red"},
      {"insurance", "the insured paused dot period period then agreed", "The insured paused... then agreed."},
  };
  for (const Dictation& d : cases) check(d);
}

// "period" after a rate ("per day", "a week", "an hour") ends the sentence before a lowercase
// word, as after a counted stretch of time.
TEST_F(GoldenDictations, PeriodAfterARate) {
  const Dictation cases[] = {
      {"insurance", "the policy pays $35 per day period rental ends after 30 days",
       "The policy pays $35 per day. Rental ends after 30 days."},
      {"insurance", "the tenant pays 1,200 dollars per month period rent was paid through March",
       "The tenant pays 1,200 dollars per month. Rent was paid through March."},
      {"insurance", "the contractor bills 85 dollars an hour period labor came to 6 hours",
       "The contractor bills 85 dollars an hour. Labor came to 6 hours."},
      {"insurance", "the insured drove to the clinic twice a week period mileage is covered",
       "The insured drove to the clinic twice a week. Mileage is covered."},
      {"insurance", "storage is billed each day period towing was separate",
       "Storage is billed each day. Towing was separate."},
      {"insurance", "the rental is covered at $35 per day period", "The rental is covered at $35 per day."},
      // A stretch of time named with "period" keeps the word.
      {"insurance", "the waiting period ended", "The waiting period ended."},
      {"insurance", "a 30 day period ends on Friday", "A 30 day period ends on Friday."},
      {"insurance", "the day period", "The day."},
      {"insurance", "we reviewed the day period twice", "We reviewed the day period twice."},
      {"insurance", "the benefit is paid per day period covered by the rider",
       "The benefit is paid per day. Covered by the rider."},
  };
  for (const Dictation& d : cases) check(d);
}

// A self-correction cuts the whole name, times with their "a.m." or "p.m." and amounts with their
// currency sign.
TEST_F(GoldenDictations, SelfCorrectionsCutTheRightWords) {
  const Dictation cases[] = {
      {"insurance", "pay Capital Auto Credit comma no wait comma Summit Auto Finance", "Pay Summit Auto Finance."},
      {"insurance", "send it to Capital comma no wait comma Summit", "Send it to Summit"},
      {"insurance", "send the check to Ray Okafor comma wait no comma Priya Shah period",
       "Send the check to Priya Shah."},
      {"insurance", "the check goes to Harbor Bank on Monday comma no wait comma Tuesday period",
       "The check goes to Harbor Bank on Tuesday."},
      {"insurance", "the lienholder comma Capital Auto Credit comma no wait comma Summit Auto Finance comma was paid",
       "The lienholder, Summit Auto Finance, was paid."},
      {"insurance", "call at 2 p.m. comma wait no comma 3 p.m.", "Call at 3 p.m."},
      {"insurance", "the inspection is at 9 a.m. comma no wait comma 10 a.m. on Friday period",
       "The inspection is at 10 a.m. on Friday."},
      {"insurance", "the estimate came from Acme Roofing Inc. comma no wait comma Summit Roofing period",
       "The estimate came from Summit Roofing."},
      {"insurance", "the reserve is $8,000 wait no $12,000", "The reserve is $12,000."},
      {"insurance", "the reserve is 8000 wait no 12000", "The reserve is 12000"},
      {"insurance", "coverage pays 80% wait no 90% of the loss period", "Coverage pays 90% of the loss."},
      // Nothing to cut, or only the word said again.
      {"insurance", "the adjuster will visit on Tuesday comma no wait comma Wednesday period",
       "The adjuster will visit on Wednesday."},
      {"insurance", "Tuesday comma no wait comma Wednesday", "Tuesday, no wait, Wednesday."},
      {"insurance", "the reserve is $8,000 wait no more", "The reserve is $8,000 wait no more."},
  };
  for (const Dictation& d : cases) check(d);
}

// "dash" between the pieces of a claim or policy number writes a hyphen; between words it stays
// the spaced em dash.
TEST_F(GoldenDictations, IdentifiersReadWithDash) {
  const Dictation cases[] = {
      {"insurance", "claim number AU dash 25 dash 40718", "Claim number AU-25-40718."},
      {"insurance", "the policy is HO3 dash 4471902 period", "The policy is HO3-4471902."},
      {"insurance", "call her at 555 dash 0134 after lunch", "Call her at 555-0134 after lunch."},
      {"insurance", "quote claim AU dash 25 dash 40718, please", "Quote claim AU-25-40718, please."},
      // Between words, amounts or a number and a word.
      {"insurance", "his estimate is $14,200 dash about $2,000 over ours",
       "His estimate is $14,200 \xE2\x80\x94 about $2,000 over ours."},
      {"insurance", "the roof dash not the siding dash took the hail",
       "The roof \xE2\x80\x94 not the siding \xE2\x80\x94 took the hail."},
      {"insurance", "the roof was new in 2019 dash the insured says so",
       "The roof was new in 2019 \xE2\x80\x94 the insured says so."},
      {"insurance", "we found 3 dash maybe 4 leaks", "We found 3 \xE2\x80\x94 maybe 4 leaks."},
      {"insurance", "it was 2019 dash I think", "It was 2019 \xE2\x80\x94 I think."},
      {"insurance", "2019 dash I think", "2019 \xE2\x80\x94 I think"},
  };
  for (const Dictation& d : cases) check(d);
}

// A title-case take keeps the capitals of its names and places only, whether or not it holds one.
TEST_F(GoldenDictations, TitleCaseTakesWithAName) {
  const Dictation cases[] = {
      {"insurance", "Spoke With Maria About The Roof Period", "Spoke with Maria about the roof."},
      {"insurance", "We Met Maria In New York On Friday Comma Then Drove To West Virginia Period",
       "We met Maria in New York on Friday, then drove to West Virginia."},
      {"insurance", "Spoke With Him About The Roof Period", "Spoke with him about the roof."},
      {"insurance", "We Met Maria At Okafor Roofing On Friday Comma Then Drove Home Period",
       "We met Maria at Okafor Roofing on Friday, then drove home."},
      {"insurance", "The Adjuster Met Maria Summers Yesterday Period", "The adjuster met Maria Summers yesterday."},
      {"insurance", "The Payment Goes To Bank Of America Period", "The payment goes to Bank of America."},
      {"insurance", "Sent The Scope To Harbor Mutual Insurance Company Period",
       "Sent the scope to Harbor Mutual Insurance Company."},
      {"insurance", "Meeting With Maria About The Roof", "Meeting With Maria About The Roof."},
      // Where every word came capitalised, a weekday or a month lends its capital to no neighbour;
      // among lowercase words the capital beside one was meant.
      {"insurance", "The Estimate Will Be Sent Monday Period", "The estimate will be sent Monday."},
      {"insurance", "The Adjuster Will Call Tuesday Period", "The adjuster will call Tuesday."},
      {"insurance", "The Adjuster Will Call Monday Morning Period", "The adjuster will call Monday morning."},
      {"insurance", "the claim was filed on Good Friday Period", "The claim was filed on Good Friday."},
      {"insurance", "Meet Maria Monday", "Meet Maria Monday"},
  };
  for (const Dictation& d : cases) check(d);
}

// Whole claim notes, a letter and a call summary that paste unchanged.
TEST_F(GoldenDictations, ClaimFilesWithNumbersNamesAndRates) {
  const Dictation cases[] = {
#include "golden_claim_files.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// Spoken marks and breaks said as nouns of the sentence ("a long slash", "a water line break"), the
// acronym DOT, a "dash" inside an address or a road's name, title-case takes and compound counts,
// with the near misses that stay marks.
TEST_F(GoldenDictations, MarkWordsInSentences) {
  const Dictation cases[] = {
#include "golden_mark_words_in_sentences.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// Claim notes, letters, call summaries, addresses, vehicles, injuries, lists and corrections as an
// adjuster dictates them, with spoken marks used as marks and as words.
TEST_F(GoldenDictations, AdjusterDictations) {
  const Dictation cases[] = {
#include "golden_adjuster_dictations.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// A second set of adjuster dictations, written without looking at the first: the mends must hold
// for words no earlier example names.
TEST_F(GoldenDictations, FieldNotes) {
  const Dictation cases[] = {
#include "golden_field_notes.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// A mark word read by the sentence around it: the noun a determiner opens after any adjective or
// noun, a command after a clause that ends; a take capitalised throughout around a word with an
// apostrophe or a street address; "dot" between an address's labels; a label after a break.
TEST_F(GoldenDictations, MarkWordsBySentenceStructure) {
  const Dictation cases[] = {
#include "golden_mark_words_by_structure.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// A third set, written with its pasted text before it was first run: mark words as nouns and as
// commands in other words than the tables above, labels after a break, addresses, and takes
// capitalised throughout.
TEST_F(GoldenDictations, ClaimDiary) {
  const Dictation cases[] = {
#include "golden_claim_diary.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// A fourth set, written with its pasted text before it was first run: mark words as commands and as
// words in every place of a sentence, in other words than the tables above and the example files.
TEST_F(GoldenDictations, ClaimLog) {
  const Dictation cases[] = {
#include "golden_claim_log.inc"
  };
  for (const Dictation& d : cases) check(d);
}

// The example file's rows, each run with the switches it names.
TEST_F(GoldenDictations, ExampleFile) {
  std::ifstream in(std::string(FW_SOURCE_DIR) + "/tests/fixtures/cleanup/examples-8.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto parsed = json_text::parse_document(text);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_TRUE(parsed->value.is_array());
  ASSERT_FALSE(parsed->value.empty());
  for (const nlohmann::json& row : parsed->value) {
    const nlohmann::json& switches = row.at("options");
    PostprocessOptions options;
    options.remove_fillers = switches.at("remove_fillers").get<bool>();
    options.auto_punctuate = switches.at("auto_punctuate").get<bool>();
    options.snippet_expansion = switches.at("snippet_expansion").get<bool>();
    options.english = switches.at("english").get<bool>();
    const std::string edition = row.at("edition").get<std::string>();
    const PostprocessResult result =
        postprocess_transcript(row.at("raw").get<std::string>(), caches_, slot_, edition, options, kDictationRunLabel,
                               row.at("spoken_commands").get<bool>(), kFixedClock);
    EXPECT_EQ(result.text, row.at("expected").get<std::string>()) << row.at("id").get<std::string>();
  }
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
