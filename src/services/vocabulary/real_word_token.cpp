// is_real_word_token: whether a token of an edited transcript is a real word that correction
// learning must leave alone.
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "services/vocabulary/ascii_words.h"
#include "services/vocabulary/word_lists.h"
#include "util/utf8.h"

namespace ferrowhistle::vocabulary {
namespace {

bool is_unicode_alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The token without the non-alphanumeric characters at either end.
std::string_view trim_to_alphanumeric(std::string_view token) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < token.size();) {
    const auto decoded = utf8::decode(token, pos);
    if (is_unicode_alphanumeric(decoded.scalar)) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + decoded.length;
    }
    pos += decoded.length;
  }
  if (begin == std::string_view::npos) return {};
  return token.substr(begin, end - begin);
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Without apostrophes (' and U+2019), lowercased by the full Unicode mapping.
std::string fold_token(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.reserve(text.size());
    for (char c : text) {
      if (c != '\'') out.push_back(ascii_lower(c));
    }
    return out;
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x2019)), icu::UnicodeString());
  wide.findAndReplace(icu::UnicodeString(static_cast<UChar32>('\'')), icu::UnicodeString());
  wide.toLower(icu::Locale::getRoot());
  wide.toUTF8String(out);
  return out;
}

bool has_compound_separator(std::string_view text) {
  return text.find_first_of("-./_") != std::string_view::npos ||
         text.find("\u2010") != std::string_view::npos ||
         text.find("\u2011") != std::string_view::npos;
}

bool is_real_word(const WordLists& lists, std::string_view token) {
  const std::string_view trimmed = trim_to_alphanumeric(token);
  if (trimmed.empty()) return true;
  const std::string word = fold_token(trimmed);
  for (char c : word) {
    if (is_ascii_digit(c)) return true;
  }
  if (has_compound_separator(word)) {
    // Every run of ASCII letters and digits must itself be a real word (co-op, e-mail).
    std::size_t i = 0;
    while (i < word.size()) {
      while (i < word.size() && !is_ascii_letter(word[i]) && !is_ascii_digit(word[i])) ++i;
      const std::size_t begin = i;
      while (i < word.size() && (is_ascii_letter(word[i]) || is_ascii_digit(word[i]))) ++i;
      if (i > begin && !is_real_word(lists, std::string_view(word).substr(begin, i - begin))) {
        return false;
      }
    }
    return true;
  }
  for (char c : word) {
    if (!is_ascii_letter(c)) return false;
  }
  if (word.size() <= 2) return true;
  return lists.is_english_word(word);
}

}  // namespace

bool WordLists::is_real_word_token(std::string_view token) const { return is_real_word(*this, token); }

}  // namespace ferrowhistle::vocabulary
