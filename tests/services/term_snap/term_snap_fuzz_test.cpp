// Random text through the pass: it never crashes, keeps valid UTF-8 valid, and changes nothing but
// runs of ASCII letters (every replacement is made of ASCII letters) and, where a joined window
// is taken, the single space, hyphen or ". " between its pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "services/term_snap/term_snap.h"
#include "snap_fixture.h"
#include "services/vocabulary/ascii_words.h"
#include "util/utf8.h"

namespace ferrowhistle::term_snap {
namespace {

std::string without_ascii_letters(std::string_view text, bool window_gaps_too) {
  std::string out;
  for (char c : text) {
    if (vocabulary::is_ascii_letter(c)) continue;
    if (window_gaps_too && (c == ' ' || c == '-' || c == '.')) continue;
    out.push_back(c);
  }
  return out;
}

// Pieces that reach the interesting paths: term fragments, spelled letters, joiners.
constexpr std::string_view kPieces[] = {
    "metho", "trexate", "T", "zolamine", "fenobarbitol", "a", "moxicillin", "epipan", "EPIPAN",
    "capMeta", "calibraters", "infectations", "leukaemia", "zorvolin", "B", "tre", "xate"};

std::string random_text(std::mt19937& rng, bool valid_only) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> length(0, 40);
  std::string text;
  const int parts = length(rng);
  for (int i = 0; i < parts; ++i) {
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2:
        text += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)];
        break;
      case 3: text += " "; break;
      case 4: text += std::string(1, " .-'/@_\n,!?"[std::uniform_int_distribution<int>(0, 11)(rng)]); break;
      case 5: text += static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(rng)); break;
      case 6: text += static_cast<char>(std::uniform_int_distribution<int>('0', '9')(rng)); break;
      case 7: {
        // Any scalar value outside the surrogates.
        char32_t scalar = std::uniform_int_distribution<char32_t>(0x80, 0x10FFFF)(rng);
        if (scalar >= 0xD800 && scalar <= 0xDFFF) scalar = 0xE9;
        utf8::append(text, scalar);
        break;
      }
      case 8: utf8::append(text, U"éßİ٣—’"[std::uniform_int_distribution<int>(0, 5)(rng)]); break;
      default:
        if (valid_only) {
          text += " ";
        } else {
          text += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
        }
    }
  }
  return text;
}

TEST(TermSnapFuzz, RandomTextKeepsEverythingButLetterRuns) {
  const auto index = testing::index_of({"methotrexate", "teezolamine", "phenobarbital",
                                        "amoxicillin", "EpiPen", "capmetra", "calibrators",
                                        "infestations", "zorvalin"},
                                       "healthcare", "cardiology");
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const bool valid_only = round % 2 == 0;
    const std::string input = random_text(rng, valid_only);
    for (bool english : {true, false}) {
      const std::string output = snap_terms(input, *index, english);
      if (valid_only) {
        ASSERT_TRUE(utf8::is_valid(input));
        ASSERT_TRUE(utf8::is_valid(output)) << input;
      }
      // Without English no window is tried, so every other byte must survive exactly.
      ASSERT_EQ(without_ascii_letters(output, english), without_ascii_letters(input, english))
          << input;
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::term_snap
