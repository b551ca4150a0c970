/*
 * Pins where a spoken "scratch that" gets its closing mark and where the same words stay ordinary
 * text. One table sends whole strings through apply_command_forms and compares the full result, so
 * untouched inputs count as much as changed ones. A second test calls the scanning helpers
 * directly and checks the offsets they return.
 */
#include "services/cleanup/command_forms.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

TEST(ApplyCommandForms, CanonicalFormOnlyWhereACommandCanStand) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The words "scratch that period" become "scratch that." before "next" but stay as spoken before
  // "we" or "of", where "period" reads as a noun.
  const Case cases[] = {
      {"Scratch that", "Scratch that."},
      {"SCRATCH that", "SCRATCH that."},
      {"scratch that.", "scratch that."},
      {"I went home. scratch that period next time", "I went home. scratch that. Next time"},
      {"scratch that period we stayed", "scratch that period we stayed"},
      {"scratch that, full stop. the end", "scratch that. The end"},
      {"scratch that Full Stop", "scratch that."},
      {"scratch that period of the project", "scratch that period of the project"},
      {"scratch that idea", "scratch that idea"},
      {"it was great, scratch that", "it was great, scratch that"},
      {"first part period scratch that", "first part period scratch that."},
      {"part full stop scratch that", "part full stop scratch that."},
      {"a reperiod scratch that", "a reperiod scratch that"},
      {"scratch that's fine", "scratch that's fine"},
      {"scratch that\xE2\x80\x99s fine", "scratch that\xE2\x80\x99s fine"},
      {"scratch that-thing", "scratch that-thing"},
      {"scratchpad bescratch", "scratchpad bescratch"},
      {"scratchy that", "scratchy that"},
      // A mark after "that" ends the command; the sentence after it gets its capital.
      {"scratch that, we stayed", "scratch that. We stayed"},
      {"scratch, that\tidea", "scratch, that\tidea"},
      {"Done!  scratch that\nnext", "Done!  scratch that.\nnext"},
      {"ok? scratch that period \xC3\xA9t\xC3\xA9 was fine", "ok? scratch that. \xC3\x89t\xC3\xA9 was fine"},
      // The capital written after the first command is not searched again.
      {"scratch that. scratch that. again", "scratch that. Scratch that. again"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_command_forms(c.text), c.expected) << c.text;
}

TEST(ApplyCommandForms, HelpersReadLettersAndMarks) {
  // The seven letters fill offsets 2 to 8, so the end is 9, the offset of the digit that stops the
  // word.
  const auto word = letters_word_at("x SCRATCH9", 2);
  ASSERT_TRUE(word.has_value());
  EXPECT_EQ(word->lower, "scratch");
  EXPECT_EQ(word->end, 9u);
  EXPECT_FALSE(letters_word_at("x 9", 2).has_value());
  // Offset 1 equals the length of "x", so a start at the very end gives no word.
  EXPECT_FALSE(letters_word_at("x", 1).has_value());
  // A semicolon moves the offset from 1 to 2; a question mark or the end of the text leaves it at
  // 1.
  EXPECT_EQ(skip_one_mark("a;b", 1), 2u);
  EXPECT_EQ(skip_one_mark("a?b", 1), 1u);
  EXPECT_EQ(skip_one_mark("a", 1), 1u);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
