// Placeholders with a fixed clock and an in-memory clipboard.
#include "services/expander/placeholders.h"

#include <gtest/gtest.h>

#include "support/platform/memory_clipboard.h"

namespace ferrowhistle::expander {
namespace {

// Thursday 5 March 2026, 15:07 local.
constexpr LocalClockReading kMarchFifth{2026, 3, 5, 4, 15, 7};

// The reading is copied into the clock function, but the clipboard is held as a bare pointer and
// must outlive the returned sources. Leaving it out gives the case with no clipboard at all.
PlaceholderSources at(LocalClockReading now, platform::Clipboard* clipboard = nullptr) {
  return {[now] { return now; }, clipboard};
}

TEST(Placeholders, DateAndTimeTokensComeFromOneReadingInEnglish) {
  // Tokens match exactly and in lower case: "%Date%", "% date %" and "%dates%" stay as typed, and
  // a lone "%" is ordinary text. Neighbouring tokens are joined without a space, which gives
  // "20263:07".
  const std::pair<const char*, const char*> cases[] = {
      {"%date%", "March 5, 2026"},
      {"%time%", "3:07 PM"},
      {"%datetime%", "March 5, 2026 at 3:07 PM"},
      {"%day%", "Thursday"},
      {"%shortdate%", "03/05/2026"},
      {"%date%%time%", "March 5, 20263:07 PM"},
      {"Seen %day%, %shortdate% (%date%)", "Seen Thursday, 03/05/2026 (March 5, 2026)"},
      {"%Date% %DATE% % date % %dates% 100%", "%Date% %DATE% % date % %dates% 100%"},
      {"no tokens, no braces", "no tokens, no braces"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(expand_placeholders(text, at(kMarchFifth)), expanded) << text;

  // Counts calls to the clock. Five tokens in one expansion must share one reading, or a minute or
  // a midnight passing in between could make the date and the time disagree.
  int readings = 0;
  const PlaceholderSources counting{[&] {
                                      ++readings;
                                      return kMarchFifth;
                                    },
                                    nullptr};
  expand_placeholders("%date% %time% %datetime% %day% %shortdate%", counting);
  EXPECT_EQ(readings, 1);
}

TEST(Placeholders, TheTwelveHourClockAndTheFirstOfJanuary) {
  // The fourth number of a reading is the weekday, counted from Sunday as 0, so 5 is Friday. Hours
  // 0 and 12 both print as 12 and differ only in AM and PM; the hour has no leading zero, while
  // minutes and the short date are padded.
  const std::tuple<LocalClockReading, const char*, const char*> cases[] = {
      {{2027, 1, 1, 5, 0, 5}, "%time%", "12:05 AM"},
      {{2027, 1, 1, 5, 12, 5}, "%time%", "12:05 PM"},
      {{2027, 1, 1, 5, 9, 30}, "%time%", "9:30 AM"},
      {{2027, 1, 1, 5, 23, 59}, "%time%", "11:59 PM"},
      {{2027, 1, 1, 5, 9, 30}, "%shortdate%", "01/01/2027"},
      {{2027, 1, 1, 5, 9, 30}, "%date%", "January 1, 2027"},
      {{2027, 12, 31, 5, 9, 30}, "%date% %day%", "December 31, 2027 Friday"},
      {{2027, 1, 3, 0, 9, 30}, "%day%", "Sunday"},
  };
  for (const auto& [now, text, expanded] : cases) EXPECT_EQ(expand_placeholders(text, at(now)), expanded) << text;
}

TEST(Placeholders, FieldsBecomeBlanksAndOtherBracesStay) {
  // A field name is made of unaccented letters, digits and underscores with nothing else between
  // the braces. In "{{x}}" the inner pair is the field and the outer braces remain, giving
  // "{___}"; a space, a hyphen, an accent or a missing close leaves the text alone.
  const std::pair<const char*, const char*> cases[] = {
      {"{name}", "___"},
      {"ID {Patient_ID2}.", "ID ___."},
      {"{{x}}", "{___}"},
      {"{} { name } {first name} {a-b} {\u00e9} {name", "{} { name } {first name} {a-b} {\u00e9} {name"},
      {"}{a}{b}{", "}______{"},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(expand_placeholders(text, at(kMarchFifth)), expanded) << text;
}

TEST(Placeholders, TheClipboardIsReadOnceAndInsertedAsItIs) {
  platform::MemoryClipboard clipboard;
  clipboard.copy_text("%date% {x}\n");
  // Clipboard text is not expanded again: its own "%date% {x}" arrives literally, while the
  // "%date%" of the shortcut becomes the date. Both tokens are served by a single read.
  EXPECT_EQ(expand_placeholders("[%clipboard%][%clipboard%] %date%", at(kMarchFifth, &clipboard)),
            "[%date% {x}\n][%date% {x}\n] March 5, 2026");
  EXPECT_EQ(clipboard.reads(), 1);

  // Without the token the clipboard is not touched, so the count stays at one.
  EXPECT_EQ(expand_placeholders("no token", at(kMarchFifth, &clipboard)), "no token");
  EXPECT_EQ(clipboard.reads(), 1);
}

TEST(Placeholders, AClipboardThatCannotGiveTextInsertsNothing) {
  platform::MemoryClipboard clipboard;
  clipboard.set_read_error("The clipboard did not answer in time.");
  EXPECT_EQ(expand_placeholders("a%clipboard%b", at(kMarchFifth, &clipboard)), "ab");
  clipboard.set_read_error(std::nullopt);
  // Empty text and bytes that are not valid UTF-8 both count as nothing to insert; the text around
  // the token still joins up.
  for (const std::string text : {"", "bad \xff bytes"}) {
    clipboard.copy_text(text);
    EXPECT_EQ(expand_placeholders("a%clipboard%b", at(kMarchFifth, &clipboard)), "ab");
  }
  clipboard.copy({{{"image/png", "\x89PNG"}}});
  EXPECT_EQ(expand_placeholders("a%clipboard%b", at(kMarchFifth, &clipboard)), "ab") << "no text on it";
  EXPECT_EQ(expand_placeholders("a%clipboard%b", at(kMarchFifth)), "ab");
}

}  // namespace
}  // namespace ferrowhistle::expander
