#include "util/words.h"

#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::text {
namespace {

template <class Words>
std::string join_any(const Words& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

bool is_not_white_space(char32_t ch) { return !is_white_space(ch); }

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (is_white_space(d.scalar)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += d.length;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string join_words(const std::vector<std::string_view>& words) { return join_any(words); }
std::string join_words(const std::vector<std::string>& words) { return join_any(words); }

std::string_view first_white_space_word(std::string_view text) {
  const std::string_view trimmed = trim_white_space_start(text);
  return trimmed.substr(0, utf8::skip_forward(trimmed, 0, is_not_white_space));
}

std::string_view last_white_space_word(std::string_view text) {
  const std::string_view trimmed = trim_white_space_end(text);
  return trimmed.substr(utf8::skip_backward(trimmed, trimmed.size(), is_not_white_space));
}

}  // namespace ferrowhistle::text
