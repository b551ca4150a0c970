/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, and the splitting of UTF-8 text
 * into pieces measured in UTF-16 units.
 */
#include "util/utf16.h"

#include <gtest/gtest.h>

namespace ferrowhistle::utf16 {
namespace {

TEST(Utf16, RoundTripsEveryPlaneAndRefusesLoneSurrogates) {
  const std::string text = "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80";  // a, é, →, 😀
  const std::u16string units = from_utf8(text);
  EXPECT_EQ(units, u"a\u00E9\u2192\U0001F600");
  EXPECT_EQ(units.size(), 5u);  // the emoji takes two units
  EXPECT_EQ(to_utf8(units), text);
  // Units 0 to 3 are a, é, → and the high half of the emoji; the next line keeps only the low
  // half.
  EXPECT_EQ(to_utf8(units.substr(0, 4)), std::nullopt) << "cut inside the surrogate pair";
  EXPECT_EQ(to_utf8(units.substr(4)), std::nullopt);
  // Invalid UTF-8 is repaired on the way in, whereas lone surrogates make to_utf8 return nothing.
  EXPECT_EQ(from_utf8("\xFF"), u"\uFFFD");
}

TEST(Utf16, SplitsIntoPiecesOfAtMostSoManyUnitsAndNeverInsideACharacter) {
  const std::string plain(45, 'a');
  EXPECT_EQ(split_units(plain, 20),
            (std::vector<std::string>{std::string(20, 'a'), std::string(20, 'a'), std::string(5, 'a')}));
  // The emoji takes two units: it does not fit after nineteen others.
  const std::string emoji = std::string(19, 'a') + "\xF0\x9F\x98\x80" + "b";
  EXPECT_EQ(split_units(emoji, 20), (std::vector<std::string>{std::string(19, 'a'),
                                                              "\xF0\x9F\x98\x80"
                                                              "b"}));
  EXPECT_EQ(split_units("\xC3\xA9t\xC3\xA9", 20), std::vector<std::string>{"\xC3\xA9t\xC3\xA9"});
  // Empty text gives no pieces at all, not one empty piece.
  EXPECT_TRUE(split_units("", 20).empty());
}

}  // namespace
}  // namespace ferrowhistle::utf16
