/*
 * Cuts a text into words in one forward scan; the words hold views into that text, so it must
 * outlive them.
 */
#include "services/cleanup/text_words.h"

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

std::vector<TextWord> collect_words(std::string_view text, bool (*joins)(char32_t)) {
  std::vector<TextWord> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (!text::is_alphanumeric(c.ch)) {
      pos = c.end();
      continue;
    }
    const std::size_t run_end =
        utf8::skip_forward(text, pos, [&](char32_t ch) { return text::is_alphanumeric(ch) || joins(ch); });
    // Joining characters are taken into the run first and cut from its end here. If "-" joins,
    // "well-" gives "well" with end 4.
    const std::size_t end = utf8::skip_backward(text, run_end, joins);
    const std::string_view word = text.substr(pos, end - pos);
    words.push_back(TextWord{.lower = text::lowercase_full(word), .text = word, .start = pos, .end = end});
    // Scanning resumes behind the cut-off joining characters, here at 5.
    pos = run_end;
  }
  return words;
}

}  // namespace ferrowhistle::cleanup
