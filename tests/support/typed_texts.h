#pragma once
// Texts for the tests that type into another program's field: a dictation's worth of varied text
// (characters of no usual keyboard layout among them), and one that holds every control character.
#include <cstddef>
#include <string>

#include "util/utf8.h"

namespace ferrowhistle::test {

// `chars` characters of dictated claim notes, with "Héllo, ü € ñ 你" among them.
inline std::string dictated_text(std::size_t chars) {
  const std::u32string words = U"Héllo, ü € ñ 你 roof claim 4471 approved; the adjuster's notes follow. ";
  std::string text;
  for (std::size_t i = 0; i < chars; ++i) utf8::append(text, words[i % words.size()]);
  return text;
}

// "Claim", every control character from U+0001 to U+009F, "closed": 62 of them are keys a field acts
// on (all but the line feed and the tab).
inline std::string every_control_character() {
  std::string text = "Claim";
  for (char32_t c = 1; c < 0x20; ++c) utf8::append(text, c);
  for (char32_t c = 0x7F; c < 0xA0; ++c) utf8::append(text, c);
  return text + "closed";
}

}  // namespace ferrowhistle::test
