/*
 * Classifies characters through ICU and derives trimmed, split, joined and lowercased forms of
 * UTF-8 text. Trimming and splitting decode whole characters and return views into the caller's
 * text, which must outlive them; the joining, lowercasing and key functions return new strings.
 */
#include "services/engine/text_classes.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "util/utf8.h"

namespace ferrowhistle::engine {

bool is_whitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_alphanumeric(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

namespace {

// Start of the last character of text[0, end).
std::size_t previous_boundary(std::string_view text, std::size_t end) {
  // Needs `end` above zero, or the subtraction wraps round. Continuation bytes (10xxxxxx) are
  // stepped over back to the lead byte, at most four bytes in all: for a two-byte character ending
  // at 2, position 1 is a continuation byte and the answer is 0.
  std::size_t pos = end - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80 && end - pos < 4) {
    --pos;
  }
  return pos;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_boundary(text, end);
    if (!is_whitespace(utf8::decode(text, start).scalar)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const utf8::Decoded d = utf8::decode(text, start);
    if (!is_whitespace(d.scalar)) break;
    start += d.length;
  }
  // For text of white space alone `start` equals the size, which substr accepts, giving an empty
  // view.
  return trim_end(text.substr(start));
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (is_whitespace(d.scalar)) {
      // A word is open only while `word_start` is set, so a run of several spaces adds no empty
      // words.
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += d.length;
  }
  // The last word has no white space after it to close it.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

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
}  // namespace

std::string join_words(const std::vector<std::string_view>& words) { return join_any(words); }
std::string join_words(const std::vector<std::string>& words) { return join_any(words); }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A to Z, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lowercase(std::string_view text) {
  // ASCII text lowercases the same way in the root locale, so the trip through UTF-16 is spared.
  if (is_ascii(text)) return ascii_lowercase(text);
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language: under Turkish rules "I"
  // would become a dotless i.
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

// Strips only from the end, so "Don't?!" becomes "don't" with its apostrophe kept, and a word of
// punctuation alone becomes empty.
std::string normalize_word(std::string_view word) {
  std::string lowered = unicode_lowercase(word);
  while (!lowered.empty() && is_word_trailing_punctuation(lowered.back())) lowered.pop_back();
  return lowered;
}

// Drops everything else wherever it stands: "Don't" gives "dont", and "café" gives "caf" because
// the bytes of é are neither letters nor digits here.
std::string alnum_word_key(std::string_view word) {
  std::string key;
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || is_ascii_digit(c)) {
      key.push_back(c);
    }
  }
  return key;
}

std::string valid_utf8(std::string_view text) {
  return utf8::is_valid(text) ? std::string(text) : utf8::sanitize(text);
}

}  // namespace ferrowhistle::engine
