/*
 * Checks how read_following_words sorts a run of words into one of three readings: a sentence of
 * its own, a clause that goes on, or a phrase without a verb. One table pairs each text with its
 * expected reading, and a single loop runs them all. The call gets nothing but the text, so a row
 * has to be decidable from its own words.
 */
#include "services/cleanup/following_words.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

struct FollowingCase {
  const char* rest;
  FollowingWords reading;
};

constexpr FollowingWords kNew = FollowingWords::NewSentence;
constexpr FollowingWords kGoesOn = FollowingWords::ClauseGoesOn;
// Also expected for empty text, and where the verb stands past a spoken break: "in the kitchen new
// line the floor is wet" reads as "in the kitchen" alone.
constexpr FollowingWords kPhrase = FollowingWords::PhraseOnly;

// What separates the first two groups is a fresh subject before the verb. "in the laundry room the
// floor is buckled" has "the floor", so it is NewSentence; in "in this policy is 14 days" the verb
// follows the phrase's own noun, so it is ClauseGoesOn.
TEST(FollowingWords, Readings) {
  const FollowingCase cases[] = {
      // A subject and its verb after an opening phrase: a sentence of its own.
      {"in the laundry room the floor is buckled", kNew},
      {"for the television she has no receipt", kNew},
      {"to reopen it the agent must call me", kNew},
      {"to follow up the supervisor will call the insured", kNew},
      {"to be fair the roof is steep", kNew},
      {"on the north slope three shingles are creased", kNew},
      {"since then no leaks were reported", kNew},
      {"for the jewelry there are no appraisals", kNew},
      {"in June the insured filed this claim", kNew},
      {"at the neighbor's house the fence was also damaged", kNew},
      {"after the thaw it split", kNew},
      {"according to the report he ran the light", kNew},
      {"she has not called back", kNew},
      {"the payment below reflects that deductible", kNew},
      // A verb with no subject of its own: the clause goes on.
      {"in this policy is 14 days", kGoesOn},
      {"for repairs is eight weeks", kGoesOn},
      {"after the foreclosure sale has ended", kGoesOn},
      {"between the loss and the report was eleven days", kGoesOn},
      {"in the exclusion list matters here", kGoesOn},
      {"in the exclusion changes its reach", kGoesOn},
      {"in clause four splits the coverage", kGoesOn},
      {"after the street name confused the system", kGoesOn},
      {"in the VIN field caused the error", kGoesOn},
      {"that splits the owner's name", kGoesOn},
      {"requiring surgery", kGoesOn},
      {"was longer than expected", kGoesOn},
      {"left a voicemail", kGoesOn},
      {"for loss of use is twelve months", kGoesOn},
      // A phrase and no verb.
      {"in the legal description", kPhrase},
      {"between the last digits", kPhrase},
      {"in March", kPhrase},
      {"in May", kPhrase},
      {"", kPhrase},
      {"in the crash, the driver", kPhrase},
      {"in the kitchen new line the floor is wet", kPhrase},
  };
  // EXPECT_EQ lets the loop carry on after a mismatch, and the streamed text tells which row
  // failed.
  for (const FollowingCase& c : cases) EXPECT_EQ(read_following_words(c.rest), c.reading) << c.rest;
}

}  // namespace
}  // namespace ferrowhistle::cleanup
