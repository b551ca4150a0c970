/*
 * Rewrites transcript text around the keyword "spell". The main pass asks spell_out_letters for
 * the spelled spans, puts a placeholder where each stood and lists the words. Two smaller passes
 * deal with titles: one drops the keyword between a title and a name written whole, the other
 * shortens "doctor" before a spelled word. The doctor pass finds its place by the spelled letters,
 * so it must run before the main pass replaces them. All three repair invalid UTF-8 first, then
 * copy the input piece by piece by byte offset.
 */
#include "services/cleanup/spelling_mode.h"

#include <algorithm>
#include <array>

#include "services/cleanup/first_names.h"
#include "services/cleanup/spelled_letters.h"
#include "services/vocabulary/word_lists.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

namespace {

constexpr std::array<std::string_view, 11> kSpellingTitles{"dr",   "mr",    "ms",     "mx",      "mrs",      "miss",
                                                           "prof", "judge", "doctor", "justice", "professor"};

constexpr std::string_view kHyphens[] = {"-", "\u2010", "\u2011"};

bool has_hyphen(std::string_view text) {
  return std::ranges::any_of(kHyphens, [&](std::string_view hyphen) { return text.find(hyphen) != text.npos; });
}

// True for an empty text as well.
bool all_of_bytes(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// A capital, then three or more letters without capitals ("Kowalski").
bool is_written_name(std::string_view word) {
  // "Kim" fails for its length and "McDonald" for its second capital. The length test also
  // guarantees a first character to look at.
  if (utf8::scalar_count(word) < 4 || !text::is_uppercase(utf8::char_at(word, 0).ch)) return false;
  for (std::size_t pos = utf8::char_at(word, 0).end(); pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (!text::is_alphabetic(c.ch) || text::is_uppercase(c.ch)) return false;
    pos = c.end();
  }
  return true;
}

// Drops "spell" between a title and a name that is not spelled out: "Mr. spell Kowalski" becomes
// "Mr. Kowalski". English words and spelling-alphabet words do not count as names here, so the
// keyword stays before them.
std::string titled_names(std::string_view text, const vocabulary::WordLists& lexicon) {
  const std::vector<SpellingWord> words = split_spelling_words(text);
  const std::vector<SpelledSpan> spans = spell_out_letters(text, lexicon);
  // A span may begin before its keyword, at "cap" or at the name just said, so the test is whether
  // the keyword lies inside a span, not whether the two starts are equal.
  const auto starts_spelling = [&](const SpellingWord& keyword) {
    return std::ranges::any_of(
        spans, [&](const SpelledSpan& span) { return span.start <= keyword.start && keyword.start < span.end; });
  };
  std::string out;
  std::size_t copied = 0;
  for (std::size_t j = 1; j + 1 < words.size(); ++j) {
    const SpellingWord& title = words[j - 1];
    const SpellingWord& keyword = words[j];
    const SpellingWord& name = words[j + 1];
    if (keyword.lower != "spell" || title.start < copied ||
        std::ranges::find(kSpellingTitles, title.lower) == kSpellingTitles.end()) {
      continue;
    }
    const std::string_view before = text.substr(title.end, keyword.start - title.end);
    const std::string_view after = text.substr(keyword.end, name.start - keyword.end);
    if (!all_of_bytes(before, ". ") || !all_of_bytes(after, " ,:") || !is_written_name(name.text) ||
        phonetic_letter(name.lower) || lexicon.is_english_word(name.lower) || starts_spelling(keyword)) {
      continue;
    }
    // For "Doctor spell Kowalski" the keyword starts at 7 and the name at 13: "Dr." and the space
    // before the keyword are written, then copying resumes at 13, giving "Dr. Kowalski".
    if (text::ascii_iequals(title.text, "doctor")) {
      out.append(text.substr(copied, title.start - copied));
      out += "Dr.";
      out.append(before);
    } else {
      out.append(text.substr(copied, keyword.start - copied));
    }
    copied = name.start;
  }
  out.append(text.substr(copied));
  return out;
}

// Keeps the keyword and letters for the main pass. A span also covers a said name that its letters
// spell, so "doctor Smith spell S M I T H" has its span at "Smith" and becomes "Dr. Smith spell S
// M I T H".
std::string doctor_before_spelling(std::string_view text, const vocabulary::WordLists& lexicon) {
  std::string out;
  std::size_t copied = 0;
  for (const SpelledSpan& span : spell_out_letters(text, lexicon)) {
    if (span.start < copied) continue;
    const std::size_t spaces =
        utf8::skip_backward(text, span.start, [](char32_t ch) { return ch == U' ' || ch == U'\t'; });
    const std::size_t word = utf8::skip_backward(text, spaces, text::is_alphabetic);
    if (word < copied || !text::ascii_iequals(text.substr(word, spaces - word), "doctor")) continue;
    out.append(text.substr(copied, word - copied));
    out += "Dr.";
    out.append(text.substr(spaces, span.start - spaces));
    copied = span.start;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

SpellingResult apply_spelling_pass(std::string_view text, PlaceholderList& placeholders) {
  return apply_spelling_pass(text, placeholders, vocabulary::embedded_word_lists());
}

SpellingResult apply_spelling_pass(std::string_view text, PlaceholderList& placeholders,
                                   const vocabulary::WordLists& lexicon) {
  // Span offsets are counted in the repaired text, so the whole pass restarts on it.
  if (!utf8::is_valid(text)) return apply_spelling_pass(utf8::sanitize(text), placeholders, lexicon);
  const std::vector<SpelledSpan> spans = spell_out_letters(text, lexicon);
  SpellingResult result;
  if (spans.empty()) {
    result.text = text;
    return result;
  }
  std::size_t pos = 0;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const SpelledSpan& span = spans[k];
    result.text.append(text.substr(pos, span.start - pos));
    result.text += add_placeholder(placeholders, span.word);
    // The trailing part stays outside the placeholder as plain words, so that a spoken "comma" can
    // still be turned into a mark later.
    result.text += span.trailing;
    pos = span.end;
    // Where hyphens join the letters, the next hyphen is read as one more separator: in "spell
    // S-M-I-T-H-Based" the suffix becomes a separate word. After letters parted by spaces,
    // "-Based" stays attached.
    if (has_hyphen(text.substr(span.start, span.end - span.start))) {
      // Suffixes stop short of the next spelled sequence.
      const std::size_t limit = k + 1 < spans.size() ? spans[k + 1].start : text.size();
      // Takes several suffixes in a row. Each match consumes a hyphen and at least two more
      // characters, so the loop ends.
      while (const auto suffix = spelled_word_suffix(text.substr(pos, limit - pos), lexicon)) {
        result.text += ' ';
        result.text += suffix->text;
        pos += suffix->consumed;
      }
    }
    result.spelled_words.push_back(span.word);
  }
  result.text.append(text.substr(pos));
  return result;
}

// Only tokens with an index below `spelled` match, so the spelled words must hold the first places
// in the placeholder list. The check of the last byte avoids building tokens for ordinary text.
bool ends_with_spelled_word(std::string_view text, std::size_t spelled) {
  if (!text.ends_with('\x03')) return false;
  for (std::size_t index = 0; index < spelled; ++index) {
    if (text.ends_with(placeholder_token(index))) return true;
  }
  return false;
}

std::optional<SpelledSuffix> spelled_word_suffix(std::string_view text) {
  return spelled_word_suffix(text, vocabulary::embedded_word_lists());
}

// Reads a hyphen and the word right after it at the start of `text`; `consumed` counts the bytes
// of both, so "-Based" gives 6. Without a match the caller leaves the hyphen where it is.
std::optional<SpelledSuffix> spelled_word_suffix(std::string_view text, const vocabulary::WordLists& lexicon) {
  const auto hyphen = std::ranges::find_if(kHyphens, [&](std::string_view h) { return text.starts_with(h); });
  if (hyphen == std::end(kHyphens)) return std::nullopt;
  const std::size_t start = hyphen->size();
  const std::size_t end =
      utf8::skip_forward(text, start, [](char32_t ch) { return ch == U'\'' || text::is_alphabetic(ch); });
  const std::string_view word = text.substr(start, end - start);
  // Apostrophes belong to the word but do not count as letters, so "-s" and "-O'" are refused. An
  // empty word stops here too, before its first character is read below.
  if (utf8::scalar_count(word) - static_cast<std::size_t>(std::ranges::count(word, '\'')) < 2) return std::nullopt;
  const std::string lower = text::lowercase_full(word);
  // A first name keeps its hyphen, as the second half of a double name would.
  if (is_first_name(lower)) return std::nullopt;

  SpelledSuffix suffix{.text = std::string(word), .consumed = end};
  const utf8::CharAt first = utf8::char_at(word, 0);
  bool other_capital = false;
  for (std::size_t pos = first.end(); pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    other_capital = other_capital || text::is_uppercase(c.ch);
    pos = c.end();
  }
  // A capitalised English word loses its capital, so "Based" becomes "based" if the lexicon has
  // it. A second capital, as in "NASA", or a word unknown to the lexicon leaves the spelling as it
  // was.
  if (text::is_uppercase(first.ch) && !other_capital && lexicon.is_english_word(lower)) {
    suffix.text.clear();
    text::push_mapped_chars(suffix.text, text::lower_mapping(first.ch));
    suffix.text.append(word.substr(first.end()));
  }
  return suffix;
}

std::string spell_titled_names(std::string_view text) {
  return spell_titled_names(text, vocabulary::embedded_word_lists());
}

std::string spell_titled_names(std::string_view text, const vocabulary::WordLists& lexicon) {
  if (!utf8::is_valid(text)) return spell_titled_names(utf8::sanitize(text), lexicon);
  // Cheap way out before the text is split into words and searched for spans.
  if (text::ascii_lowercase(text).find("spell") == std::string::npos) return std::string(text);
  return titled_names(text, lexicon);
}

std::string spell_after_doctor(std::string_view text) {
  return spell_after_doctor(text, vocabulary::embedded_word_lists());
}

std::string spell_after_doctor(std::string_view text, const vocabulary::WordLists& lexicon) {
  if (!utf8::is_valid(text)) return spell_after_doctor(utf8::sanitize(text), lexicon);
  // Looks for "doctor" rather than "spell", the rarer condition being left to the span search.
  if (text::ascii_lowercase(text).find("doctor") == std::string::npos) return std::string(text);
  return doctor_before_spelling(text, lexicon);
}

}  // namespace ferrowhistle::cleanup
