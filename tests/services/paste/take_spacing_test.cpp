/*
 * Pins down where a dictated take gets a space at its edges. The sides of the caret are short
 * strings, up to two characters before it and one after, and spaced_take decides from those and
 * the take's own edges. The sides come from caret_sides when the field is at hand; sides_of_take
 * also takes the last dictation, whose stored ending has the same two-character form that
 * take_ending yields. The functions are called directly on plain values, so a failing row points
 * at one rule.
 */
#include "services/paste/take_spacing.h"

#include <gtest/gtest.h>

namespace ferrowhistle::paste {
namespace {

TEST(TakeSpacingTest, OneSpaceWhereTheTextAroundTheCaretCallsForIt) {
  const struct {
    const char* label;
    // Two characters, not one, because a straight quote is ambiguous alone: o" closes a word and
    // calls for a space, while a quote after a space, after a bracket or at the very start opens
    // one and does not.
    std::string before;
    std::string after;
    std::string take;
    // The exact text to insert. A space can be added on either side: "was" between "Roof" and
    // "checked" becomes " was ". A take that already has a space at that edge gets no second one,
    // and an empty take stays empty even between two words.
    std::string goes_in;
  } cases[] = {
      {"after a word", "checked", "", "Photos attached.", " Photos attached."},
      {"after a full stop", "d.", "", "Photos attached.", " Photos attached."},
      {"after a comma", "f,", "", "and the gutter", " and the gutter"},
      {"after a digit", "12", "", "claims", " claims"},
      {"after a closing bracket", "l)", "", "Next.", " Next."},
      {"after a closing quote mark", "o\"", "", "he said.", " he said."},
      {"after an apostrophe that closes", "s'", "", "roof", " roof"},
      {"after a closing curly quote", "o\u201D", "", "Next.", " Next."},
      {"after a non-Latin word", "\u4F60", "", "Hello", " Hello"},
      {"after a space", "d ", "", "Photos attached.", "Photos attached."},
      {"after a line break", ":\n", "", "Photos attached.", "Photos attached."},
      {"after a tab", "a\t", "", "b", "b"},
      {"after a no-break space", "5\u00A0", "", "euros", "euros"},
      {"after an opening bracket", "e(", "", "north wall)", "north wall)"},
      {"after an opening square bracket", "e[", "", "sic]", "sic]"},
      {"after an opening curly quote", " \u201C", "", "Yes", "Yes"},
      {"after a guillemet", " \u00AB", "", "Oui", "Oui"},
      {"after a straight quote that opens", " \"", "", "Yes", "Yes"},
      {"after a straight quote at the start", "\"", "", "Yes", "Yes"},
      {"after a straight quote after a bracket", "(\"", "", "Yes", "Yes"},
      {"at the start of an empty field", "", "", "Photos attached.", "Photos attached."},
      {"a take that begins with a full stop", "roof", "", ". Then the gutter", ". Then the gutter"},
      {"a take that begins with a comma", "roof", "", ", and the gutter", ", and the gutter"},
      {"a take that begins with a closing bracket", "wall", "", ") and more", ") and more"},
      {"a take that begins with a question mark", "roof", "", "?", "?"},
      {"a take that begins with a space", "roof", "", " and more", " and more"},
      {"a take that begins with a line break", "roof", "", "\nNext", "\nNext"},
      {"a word after the caret", "Roof ", "checked", "was", "was "},
      {"words on both sides", "Roof", "checked", "was", " was "},
      {"a space after the caret", "Roof", " checked", "was", " was"},
      {"a full stop after the caret", "Roof", ".", "checked", " checked"},
      {"a closing bracket after the caret", "(", ")", "north", "north"},
      {"a take that ends with a space before a word", "", "word", "lead ", "lead "},
      {"a take that ends with an opening bracket", "", "word", "see (", "see ("},
      {"an empty take", "roof", "word", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(spaced_take(c.take, {c.before, c.after}), c.goes_in);
  }
}

// Positions are UTF-16 units: the sides are found around characters outside the first plane and
// around a selection that the take replaces.
TEST(TakeSpacingTest, TheSidesOfTheCaretOrOfTheSelection) {
  const struct {
    const char* label;
    // In order: the text's length, where the caret or selection starts, the selection's length,
    // and the text. In the two-unit row the emoji fills units 1 and 2, so position 3 falls between
    // it and the "b".
    platform::FocusedField field;
    // At most two whole characters before and one after. The selected "Roof" is on neither side,
    // since the take replaces it. A position of 9 in a text of 3 counts as its end, which gives
    // "bc".
    CaretSides sides;
  } cases[] = {
      {"caret at the end", {13, 13, 0, "Roof, checked"}, {"ed", ""}},
      {"caret in the middle", {13, 5, 0, "Roof, checked"}, {"f,", " "}},
      {"caret at the start", {13, 0, 0, "Roof, checked"}, {"", "R"}},
      {"a selection", {13, 0, 4, "Roof, checked"}, {"", ","}},
      {"after a character of two units", {4, 3, 0, "a\U0001F600b"}, {"a\U0001F600", "b"}},
      {"an empty field", {0, 0, 0, ""}, {"", ""}},
      {"a caret past the end", {3, 9, 0, "abc"}, {"bc", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(caret_sides(c.field), c.sides);
  }
  // The same ending that the next test stores as the last dictation's.
  EXPECT_EQ(take_ending("Photos attached."), "d.");
  // Characters are counted, not bytes: each of these three takes three bytes in UTF-8, and the
  // last two are kept whole.
  EXPECT_EQ(take_ending("\u4F60\u597D\u3002"), "\u597D\u3002");
  EXPECT_EQ(take_ending("a"), "a");
}

// Where the field cannot be read, only the last dictation tells what is before the caret: while it
// went to the same program and no more input was counted than the take's own shortcut presses, and
// no click, which may have put the caret somewhere else (another field of the same program).
TEST(TakeSpacingTest, WithoutAFieldTheLastDictationTellsWhatIsBeforeTheCaret) {
  const TargetApp notes{"Notes", 301};
  LastDictation last;
  // The baseline that later counts are held against: 40 events in total, 5 of them clicks.
  last.expected_events = 40;
  last.clicks = 5;
  last.target = notes;
  last.ending = "d.";
  // The caret stands after "ab ", so this field yields "b ". That differs from the stored "d.",
  // and the result shows which source was used.
  const platform::FocusedField field{3, 3, 0, "ab "};
  // Counts with `clicks` left-button presses among `total` events.
  const auto counted = [](std::uint32_t total, std::uint32_t clicks) {
    // Clicks are taken out of the key count so that the sum stays at the total: counted(42, 5) is
    // 37 keys and 5 left clicks. The total must not be below the clicks, or the unsigned
    // subtraction wraps.
    return std::optional(platform::InputEventCounts{.key_down = total - clicks, .left_mouse_down = clicks});
  };
  const struct {
    const char* label;
    std::optional<platform::FocusedField> field;
    bool last_known;
    // Name and pid must both match the last dictation's target; a pid of 301 under another name
    // gives nothing.
    TargetApp target;
    // Two events above the baseline are tolerated, so 42 passes and 43 does not. Clicks have no
    // such allowance: a total of 41 is within it, yet one more left or right click discards the
    // ending.
    std::optional<platform::InputEventCounts> counts_now;
    std::string before;
  } cases[] = {
      {"nothing counted since", std::nullopt, true, notes, counted(40, 5), "d."},
      {"the two presses of the shortcut", std::nullopt, true, notes, counted(42, 5), "d."},
      {"a key typed beside them", std::nullopt, true, notes, counted(43, 5), ""},
      {"one click into the program", std::nullopt, true, notes, counted(41, 6), ""},
      {"one right click", std::nullopt, true, notes,
       platform::InputEventCounts{.key_down = 35, .left_mouse_down = 5, .right_mouse_down = 1}, ""},
      {"another program", std::nullopt, true, {"Mail", 302}, counted(40, 5), ""},
      {"the same pid under another name", std::nullopt, true, {"Calendar", 301}, counted(40, 5), ""},
      {"input no longer counted", std::nullopt, true, notes, std::nullopt, ""},
      {"no last dictation", std::nullopt, false, notes, counted(40, 5), ""},
      {"a readable field decides", field, true, notes, counted(41, 6), "b "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto known = c.last_known ? std::optional(last) : std::nullopt;
    // Only the side before the caret is compared. An empty string means nothing is known there,
    // and so no leading space is called for.
    EXPECT_EQ(sides_of_take(c.field, known, c.target, c.counts_now).before, c.before);
  }
  // Cleared after the loop, because the rows above copy this record and need its counts.
  last.expected_events.reset();
  last.clicks.reset();
  EXPECT_EQ(sides_of_take(std::nullopt, last, notes, counted(40, 5)).before, "") << "counts known at one end only";
}

}  // namespace
}  // namespace ferrowhistle::paste
