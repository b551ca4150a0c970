#pragma once
// Seeded random text for the fuzz tests: the pieces the code under test looks for, each part
// followed by a gap, mixed with raw bytes (mostly invalid UTF-8), random scalar values and repeats
// of the previous piece. One seed always gives the same texts, so a failure can be replayed.
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "util/utf8.h"

namespace ferrowhistle::test {

struct RandomTextRecipe {
  std::vector<std::string> pieces;    // a part that is none of the kinds below is one of these
  std::vector<std::string> gaps{""};  // one follows every part
  int max_parts = 24;                 // a text has 0 to max_parts parts
  int raw_bytes_percent = 0;          // a part of 1 to 4 random bytes
  int scalar_percent = 0;             // a part of one random scalar value (never a surrogate)
  int repeat_percent = 0;             // the previous piece again
};

class RandomText {
 public:
  RandomText(unsigned seed, RandomTextRecipe recipe) : engine_(seed), recipe_(std::move(recipe)) {}

  std::string next() {
    std::string text;
    std::string last;
    for (int part = pick(0, recipe_.max_parts); part > 0; --part) {
      int roll = pick(0, 99);
      if ((roll -= recipe_.raw_bytes_percent) < 0) {
        for (int b = pick(1, 4); b > 0; --b) text.push_back(static_cast<char>(pick(0, 255)));
      } else if ((roll -= recipe_.scalar_percent) < 0) {
        utf8::append(text, scalar());
      } else if ((roll -= recipe_.repeat_percent) < 0 && !last.empty()) {
        text += last;
      } else if (!recipe_.pieces.empty()) {
        last = one_of(recipe_.pieces);
        text += last;
      }
      if (!recipe_.gaps.empty()) text += one_of(recipe_.gaps);
    }
    return text;
  }

  // A number in [low, high] from the same sequence, for choices a test makes itself.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

 private:
  const std::string& one_of(const std::vector<std::string>& list) {
    return list[static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1))];
  }

  // Half of them below U+3000, where the alphabets, case pairs and punctuation are.
  char32_t scalar() {
    const int high = pick(0, 1) == 0 ? 0x2FFF : 0x10FFFF;
    const auto c = static_cast<char32_t>(pick(0x80, high));
    return c >= 0xD800 && c <= 0xDFFF ? U'\u00E9' : c;
  }

  std::mt19937 engine_;
  RandomTextRecipe recipe_;
};

}  // namespace ferrowhistle::test
