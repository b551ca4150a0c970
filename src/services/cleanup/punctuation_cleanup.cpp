#include "services/cleanup/punctuation_cleanup.h"

#include <array>
#include <utility>

#include "services/cleanup/sentence_lines.h"
#include "services/cleanup/sentence_words.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kAcronyms{{
    {"usa", "USA"},
    {"uk", "UK"},
    {"api", "API"},
    {"apis", "APIs"},
    {"ai", "AI"},
    {"cpu", "CPU"},
    {"gpu", "GPU"},
    {"html", "HTML"},
    {"css", "CSS"},
    {"url", "URL"},
    {"urls", "URLs"},
    {"http", "HTTP"},
    {"https", "HTTPS"},
    {"sql", "SQL"},
    {"pdf", "PDF"},
    {"pdfs", "PDFs"},
    {"ui", "UI"},
    {"ux", "UX"},
}};

// A full stop ends a sentence unless it stands inside a word ("p.m", "acme.com", "2.5") or a
// lower-case word follows it ("Inc. on Elm St. in Dayton"): the recogniser writes a capital
// after the full stops that end its sentences.
bool is_sentence_end(std::string_view text, const utf8::CharAt& c) {
  if (c.ch == '\n' || c.ch == '!' || c.ch == '?') return true;
  if (c.ch != '.') return false;
  std::size_t next = c.end();
  if (next < text.size() && text::is_alphanumeric(utf8::char_at(text, next).ch)) return false;
  while (next < text.size() && text[next] == ' ') ++next;
  return next == c.end() || next == text.size() || !text::is_lowercase(utf8::char_at(text, next).ch);
}

// Removes spaces next to line feeds (after runs of spaces were collapsed, at most one each side).
void drop_spaces_around_line_feeds(std::string& text) {
  while (text.find(" \n") != std::string::npos || text.find("\n ") != std::string::npos) {
    text::replace_all(text, " \n", "\n");
    text::replace_all(text, "\n ", "\n");
  }
}

void capitalize_pronoun_i(std::string& text) {
  for (std::size_t pos = text.find('i'); pos != std::string::npos; pos = text.find('i', pos + 1)) {
    if (pos + 1 < text.size() && text::is_alphanumeric(utf8::char_at(text, pos + 1).ch)) continue;
    // The "i" of a dotted abbreviation such as "i.e." is no pronoun.
    if (pos + 2 < text.size() && text[pos + 1] == '.' && text::is_alphanumeric(utf8::char_at(text, pos + 2).ch))
      continue;
    if (pos > 0) {
      const char32_t before = utf8::char_before(text, pos).ch;
      if (before == U'\'' || before == U'.' || text::is_alphanumeric(before)) continue;
    }
    text[pos] = 'I';
  }
}

// A dot, at sign or underscore between two alphanumerics joins the parts of an address or a file
// name ("harbor.co.uk", "report.pdf").
bool joins_name_parts(std::string_view text, std::size_t mark) {
  return mark > 0 && mark + 1 < text.size() && (text[mark] == '.' || text[mark] == '@' || text[mark] == '_') &&
         text::is_alphanumeric(utf8::char_before(text, mark).ch) &&
         text::is_alphanumeric(utf8::char_at(text, mark + 1).ch);
}

std::string fix_acronyms(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string word;
  std::size_t word_start = 0;
  // A part of an address or a file name keeps its case: "harbor.co.uk" has no acronym "UK".
  const auto end_word = [&](std::size_t end) {
    if (!word.empty() && ((word_start > 0 && joins_name_parts(text, word_start - 1)) || joins_name_parts(text, end))) {
      out.append(word);
      word.clear();
    }
    fix_acronym_case(word, out);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (text::is_alphanumeric(c.ch)) {
      if (word.empty()) word_start = pos;
      word.append(text.substr(pos, c.len));
    } else {
      end_word(pos);
      out.append(text.substr(pos, c.len));
    }
    pos = c.end();
  }
  end_word(text.size());
  return out;
}

std::string capitalize_sentences(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  bool capitalize = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    pos = c.end();
    if (capitalize && text::is_alphabetic(c.ch)) {
      text::push_mapped_chars(out, text::upper_mapping(c.ch));
      capitalize = false;
      continue;
    }
    out.append(text.substr(c.pos, c.len));
    if (is_sentence_end(text, c)) {
      capitalize = true;
    } else if (c.ch != U' ') {
      capitalize = false;
    }
  }
  return out;
}

std::string clean(std::string text, bool english) {
  if (text.empty()) return text;
  text::collapse_space_runs(text);
  drop_spaces_around_line_feeds(text);
  for (const std::string_view mark : {",", ".", "!", "?", ";", ":"}) {
    text::replace_all(text, std::string(" ") + std::string(mark), mark);
  }
  capitalize_pronoun_i(text);
  if (english) text = fix_acronyms(text);
  text = capitalize_sentences(text);

  text = std::string(text::trim_white_space(text));
  if (needs_closing_full_stop(text)) text.push_back('.');
  return text;
}

}  // namespace

void fix_acronym_case(std::string& word, std::string& output) {
  if (word.empty()) return;
  if (word.size() <= 5) {
    const std::string lower = text::lowercase_full(word);
    for (const auto& [spoken, written] : kAcronyms) {
      if (lower == spoken) {
        output.append(written);
        word.clear();
        return;
      }
    }
  }
  output.append(word);
  word.clear();
}

bool needs_closing_full_stop(std::string_view text) {
  // A percent sign ends its number as a digit would ("the deductible is 2%").
  const char32_t last = utf8::char_before(text, text.size()).ch;
  return text.size() > 20 && (text::is_alphanumeric(last) || last == U'%') && last_line_is_sentence(text);
}

bool parse_number_word(std::string_view word) {
  const std::string lower = text::ascii_lowercase(text::trim_to_alphanumeric(word));
  return is_number_word(lower) || lower == "half" || lower == "point";
}

std::string clean_punctuation_and_caps(std::string_view text, bool english) {
  if (utf8::is_valid(text)) return clean(std::string(text), english);
  return clean(utf8::sanitize(text), english);
}

}  // namespace ferrowhistle::cleanup
