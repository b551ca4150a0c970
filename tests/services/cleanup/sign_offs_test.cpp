/*
 * Runs whole texts through format_sign_off and compares the full result. The table shows a
 * decision with two halves: something must mark the text as a letter, such as a greeting on the
 * first line or a closing just before the last one, and the last line must itself be a closing or
 * a name. When both hold, the single full stop ending that line goes and nothing else changes. The
 * second test takes the word checks and the word reader on their own.
 */
#include "services/cleanup/sign_offs.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

// Both fields hold the complete text, so a row also fails if an earlier line or a trailing line
// break changes.
struct SignOffCase {
  const char* text;
  const char* expected;
};

TEST(FormatSignOff, RemovesTheFullStopOfALettersLastLine) {
  const SignOffCase cases[] = {
      // Greeting, closing on the last line.
      {"Hi Anna,\nThanks for the update.\nBest regards.", "Hi Anna,\nThanks for the update.\nBest regards"},
      // Closing on the line before, name on the last line.
      {"The claim is filed.\nBest regards,\nAnna Smith.", "The claim is filed.\nBest regards,\nAnna Smith"},
      {"Report attached.\nThanks!!\nAnna.", "Report attached.\nThanks!!\nAnna"},
      // Name salutation with a body that addresses the reader.
      {"Mark,\nI wanted to tell you the claim is paid.\nAnna.", "Mark,\nI wanted to tell you the claim is paid.\nAnna"},
      {"Mark.\nI wanted to tell you the claim is paid.\nAnna.",
       "Mark.\nI wanted to tell you the claim is paid.\nAnna."},
      {"Mark:\nI wanted to tell you the claim is paid.\nAnna.",
       "Mark:\nI wanted to tell you the claim is paid.\nAnna."},
      {"Mark,\nThe claim is paid.\nAnna.", "Mark,\nThe claim is paid.\nAnna."},
      {"Done,\nI wanted to tell you the claim is paid.\nAnna.",
       "Done,\nI wanted to tell you the claim is paid.\nAnna."},
      {"Mary Ann Lee,\nI wanted to tell you.\nAnna.", "Mary Ann Lee,\nI wanted to tell you.\nAnna."},
      // Last lines that are not sign-offs keep their full stop.
      {"Hi Anna,\nThe claim is paid.\nDone.", "Hi Anna,\nThe claim is paid.\nDone."},
      {"Hi Anna,\nThe claim is paid.\nOK.", "Hi Anna,\nThe claim is paid.\nOK."},
      {"Hi Anna,\nThe claim is paid.\nSee you tomorrow.", "Hi Anna,\nThe claim is paid.\nSee you tomorrow."},
      {"Hi Anna,\nThe claim is paid.\nJOHN.", "Hi Anna,\nThe claim is paid.\nJOHN."},
      {"Hi Anna,\nThe claim is paid.\nJ.", "Hi Anna,\nThe claim is paid.\nJ."},
      {"Hi Anna,\nThe claim is paid.\nMary-Jane O'Neil.", "Hi Anna,\nThe claim is paid.\nMary-Jane O'Neil"},
      {"Hi Anna,\nThe claim is paid.\nWarm regards to all.", "Hi Anna,\nThe claim is paid.\nWarm regards to all."},
      {"Hi Anna,\nThe claim is paid.\nAnna..", "Hi Anna,\nThe claim is paid.\nAnna.."},
      {"Hi Anna,\nThe claim is paid.\nAnna", "Hi Anna,\nThe claim is paid.\nAnna"},
      {"Best regards.", "Best regards."},
      {"", ""},
      // Greetings and short openers on the first line.
      {"Good morning team,\nThe claim is paid.\nAnna.", "Good morning team,\nThe claim is paid.\nAnna"},
      {"Thanks all. The claim is paid.\nAnna.", "Thanks all. The claim is paid.\nAnna"},
      {"Thanks for all your help today.\nAnna.", "Thanks for all your help today.\nAnna."},
      {"The claim is paid.\nAnna.", "The claim is paid.\nAnna."},
      // Everything after the last line stays, and so do empty lines.
      {"Hi Anna,\n\nThe claim is paid.\n\nBest regards.\n\n", "Hi Anna,\n\nThe claim is paid.\n\nBest regards\n\n"},
      {"Dear \xC3\x89lodie,\nMerci.\n\xC3\x89lodie Dupr\xC3\xA9.",
       "Dear \xC3\x89lodie,\nMerci.\n\xC3\x89lodie Dupr\xC3\xA9"},
  };
  for (const SignOffCase& c : cases) EXPECT_EQ(format_sign_off(c.text), c.expected) << c.text;
}

TEST(FormatSignOff, WordHelpers) {
  // An empty list passes, as there is no word to object to. "JOHN" and "J" pass below too, yet the
  // table keeps the stop after both, so this check alone does not decide a sign-off.
  EXPECT_TRUE(all_name_like({}));
  EXPECT_TRUE(all_name_like({"Anna", "O'Neil", "JOHN", "J"}));
  EXPECT_FALSE(all_name_like({"Anna", "smith"}));
  EXPECT_FALSE(all_name_like({"Anna2"}));
  EXPECT_TRUE(any_non_name_word({"Anna", "Done"}));
  EXPECT_FALSE(any_non_name_word({"Anna", "Smith"}));

  CleanWordReader reader("  (Hello), -- WORLD!  ");
  EXPECT_EQ(next_clean_word(reader), "hello");
  // The "--" is a word with nothing left after cleaning, so it reads as an empty string. Only
  // nullopt means the end; a loop stopping at the empty string would miss "world".
  EXPECT_EQ(next_clean_word(reader), "");
  EXPECT_EQ(next_clean_word(reader), "world");
  EXPECT_EQ(next_clean_word(reader), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
