/*
 * Checks the work done on the focused field around a paste: selecting the first blank with arrow
 * keys, confirming the caret, fingerprinting the field, and the timing of the keys. A text without
 * a blank returns 0 before any wait. Otherwise the target must be in front and its caret right
 * behind the pasted text before a key is pressed. Positions and lengths count UTF-16 units.
 */
#include "paste_desk_fixture.h"
#include "services/paste/field_fingerprint.h"
#include "services/paste/key_strokes.h"
#include "util/siphash.h"

namespace ferrowhistle::paste {
namespace {

using spdlog::level::info;

class BlankSelectionTest : public PasteDeskTest {
 protected:
  // Pastes the text into Notes by hand, then selects its blank as the hotkey paste does.
  std::uint64_t paste_then_select(std::string_view text) {
    work_in(kNotes, "");
    // Goes straight into the field without clipboard or Ctrl+V, leaving the caret behind the text
    // as a real paste would.
    fields.paste(kNotes.pid, text);
    keyboard.clear();
    return select_first_blank(desk.blank_selection(), text, kNotes.pid, "hotkey");
  }
};

TEST_F(BlankSelectionTest, WhichTextsGetTheirBlankSelected) {
  // At most 400 characters may follow the blank: 401 give 0, while one fewer gives 400 Left and 3
  // Shift+Left.
  const std::string many(401, 'a');
  const struct {
    std::string text;
    // One Left per character behind the blank plus one Shift+Left per underscore. In the Dose text
    // 11 characters follow, tab and line feed counting one each, which makes 14.
    std::uint64_t keys;
  } cases[] = {
      {"No blank here.", 0},
      {"Patient ___", 3},
      {"Dose ___ mg,\tdaily\n", 3 + 11},
      {"Name: ___, born \u00E9t\u00E9", 3 + 10},
      {"then ___ \U0001F600", 0},  // an emoji moves the caret differently
      {"then ___\r\n", 0},
      {"___" + many, 0},
      {"___" + many.substr(1), 3 + 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(paste_then_select(c.text), c.keys);
  }
}

TEST_F(BlankSelectionTest, BlankThenOneCommaSelectsTheBlank) {
  EXPECT_EQ(paste_then_select("Dear ___,"), 4u);
  EXPECT_EQ(key_log(),
            "+Left@150 -Left@150 +Left(shift)@151 -Left(shift)@151 +Left(shift)@152 -Left(shift)@152 "
            "+Left(shift)@153 -Left(shift)@153");
  const auto field = fields.state(kNotes.pid);
  // The caret starts at 9, Left moves it to 8, and three Shift+Left stretch the selection back to
  // 5.
  EXPECT_EQ(field.selection_location, 5);
  EXPECT_EQ(field.selection_length, 3);
  EXPECT_TRUE(logs.contains(info, "paste (hotkey): selected the first blank (4 chars from the end)"));

  // No blank: back at once, without the wait.
  const auto before = clock.elapsed();
  EXPECT_EQ(select_first_blank(desk.blank_selection(), "plain", kNotes.pid, "hotkey"), 0u);
  EXPECT_EQ(clock.elapsed(), before);
}

TEST_F(BlankSelectionTest, TheCaretMustBeConfirmedFirst) {
  const std::string unconfirmed =
      "paste (in-app): blank not selected, the caret could not be confirmed after the paste";
  work_in(kNotes, "");
  fields.paste(kNotes.pid, "Re: ___.");
  fields.set_selection(kNotes.pid, 2, 3);  // something is selected
  EXPECT_EQ(select_first_blank(desk.blank_selection(), "Re: ___.", kNotes.pid, "in-app"), 0u);
  EXPECT_TRUE(logs.contains(info, unconfirmed));

  // A field over the length limit is not read at all.
  fields.set_field(kNotes.pid, std::string(5'000'000, 'x') + "Re: ___.");
  EXPECT_FALSE(focused_field_fingerprint(fields, kNotes.pid));
  EXPECT_EQ(select_first_blank(desk.blank_selection(), "Re: ___.", kNotes.pid, "in-app"), 0u);
  // The second of two: the field with a selection and the overlong one are refused in the same
  // words.
  EXPECT_EQ(logs.count(info, unconfirmed), 2);

  // The field is short again, so its length cannot be what stops the next attempt.
  fields.set_field(kNotes.pid, "Re: ___.");
  apps.bring_to_front(kMail.pid);
  EXPECT_EQ(select_first_blank(desk.blank_selection(), "Re: ___.", kNotes.pid, "in-app"), 0u);
  EXPECT_TRUE(logs.contains(info, "paste (in-app): blank not selected, the target is no longer in front"));
  // The log is not cleared in this test, so this covers all three refusals.
  EXPECT_EQ(key_log(), "");
}

TEST_F(BlankSelectionTest, CaretChecksCountUtf16Units) {
  // "é😀" before the caret: 3 UTF-16 units.
  platform::FocusedField field{5, 3, 0, "\u00E9\U0001F600ab"};
  EXPECT_TRUE(caret_follows(field, "\U0001F600"));
  EXPECT_FALSE(caret_follows(field, "ab"));
  field.selection_location = 2;  // inside the surrogate pair
  EXPECT_FALSE(caret_follows(field, "\u00E9"));
  field.selection_location = 6;  // past the end
  // Even an empty text must not match, because 6 lies outside the 5 units.
  EXPECT_FALSE(caret_follows(field, ""));
}

TEST_F(BlankSelectionTest, FingerprintHashIsSipHash13OverTheTextAndOneFfByte) {
  // The length 9 is the eight characters and the one byte added after them.
  EXPECT_EQ(field_text_hash("Dear Sam"), siphash::siphash13({}, std::string_view("Dear Sam\xFF", 9)));
  EXPECT_NE(field_text_hash(""), field_text_hash(std::string(1, '\0')));
  work_in(kNotes, "\u00E9t\u00E9");
  fields.set_selection(kNotes.pid, 1, 2);
  // Three units, although the text takes 5 bytes in UTF-8; then the selection's start and length.
  EXPECT_EQ(focused_field_fingerprint(fields, kNotes.pid),
            (FieldFingerprint{3, 1, 2, field_text_hash("\u00E9t\u00E9")}));
  fields.set_readable(kNotes.pid, false);
  EXPECT_FALSE(focused_field_fingerprint(fields, kNotes.pid));
}

TEST_F(BlankSelectionTest, KeyTimings) {
  work_in(kNotes, "abc");
  press_backspace(desk.keyboard(), 0);
  EXPECT_EQ(clock.elapsed(), 0ms);
  EXPECT_EQ(key_log(), "");
  press_backspace(desk.keyboard(), 2);
  send_paste_keystroke(desk.keyboard());
  send_undo_keystroke(desk.keyboard());
  // Each Backspace takes 1 ms, so V comes at 2, down and up together, and the 100 ms pause after
  // it puts Z at 102.
  EXPECT_EQ(key_log(), "+BS@0 -BS@0 +BS@1 -BS@1 +V(cmd)@2 -V(cmd)@2 +Z(cmd)@102 -Z(cmd)@102");

  keyboard.clear();
  keyboard.fail_with("no display");
  send_paste_keystroke(desk.keyboard());
  // Undo adds no pause of its own, so the failed paste starts at 102 and its 100 ms end at 202.
  EXPECT_EQ(clock.elapsed(), 202ms) << "the pause follows even when no event could be made";
}

}  // namespace
}  // namespace ferrowhistle::paste
