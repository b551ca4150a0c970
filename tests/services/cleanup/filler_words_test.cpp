#include "services/cleanup/filler_words.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

TEST(RemoveFillerWords, FillersGoWithTheirCommasAndSpacing) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"I was, um, thinking", "I was thinking"},
      {"Um, I think so.", "I think so."},
      {"um, yes", "Yes"},
      {"so um the", "so the"},
      {"Basically we went", "Basically we went"},
      {"Basically, we went", "We went"},
      {"It was fine, you know.", "It was fine."},
      {"we went, I mean, home", "we went home"},
      {"we basically went", "we basically went"},
      {"the umbrella and hummus, sort off", "the umbrella and hummus, sort off"},
      {"uh-huh", "-huh"},
      {"5 mm and five mm", "5 mm and five mm"},
      {"a ninety mm gap", "a ninety mm gap"},
      {"the mm gap", "the gap"},
      {"mm that is good", "That is good"},
      {"Er right. UM ok", "Right. Ok"},
      {"um uh erm", ""},
      // A comma before the filler is no sentence start, so nothing is capitalised.
      {", um, yes", "yes"},
      {"done. uh, next step", "done. Next step"},
      {"um, um, yes", "Yes"},
      {"done. hmm, \xC3\xA9t\xC3\xA9", "done. \xC3\x89t\xC3\xA9"},
      {"hmm. ok", ". ok"},
      {"so yeah, we left", "We left"},
      {"it was, kind of, odd", "it was odd"},
      {"a kind of dog", "a kind of dog"},
      // The comma that closes an appositive or a relative clause stays.
      {"My agent, Ray Chen, um, sent the form.", "My agent, Ray Chen, sent the form."},
      {"the insured, a retired teacher, uh sent it", "the insured, a retired teacher, sent it"},
      {"The roof, which is new, you know, leaked.", "The roof, which is new, leaked."},
      // An introductory phrase or word before the first comma opens no appositive.
      {"After the inspection, the roofer, um, called.", "After the inspection, the roofer called."},
      {"Yes, Ray Chen, um, called.", "Yes, Ray Chen called."},
      {"Done. I was, um, thinking", "Done. I was thinking"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_filler_words(c.text), c.expected) << c.text;
}

TEST(RemoveFillerPhrase, OneFillerAtATime) {
  EXPECT_EQ(remove_filler_phrase("so um the", "um", false), "so the");
  EXPECT_EQ(remove_filler_phrase("Basically, we went", "basically", true), "We went");
  EXPECT_EQ(remove_filler_phrase("we basically went", "basically", true), "we basically went");
  // At the end of the text a single space stays in the filler's place for the caller to trim.
  EXPECT_EQ(remove_filler_phrase("fine um", "um", false), "fine ");
}

}  // namespace
}  // namespace ferrowhistle::cleanup
