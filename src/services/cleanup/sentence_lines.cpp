#include "services/cleanup/sentence_lines.h"

#include <array>
#include <string>
#include <vector>

#include "services/cleanup/following_words.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/sign_offs.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::size_t kMaxLabelWords = 3;
constexpr std::size_t kMaxHeaderWords = 4;
constexpr std::size_t kMaxSignatureWords = 4;

// Words that open a clause after a label's colon.
constexpr std::array<std::string_view, 9> kLabelClauseOpeners{"before", "after",  "when",  "once",   "if",
                                                              "until",  "unless", "while", "because"};

std::vector<std::string_view> non_empty_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text::trim_white_space(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// "3. ", "12) ", "b) ", "- ", "* ", and the bullet and dashes.
bool starts_with_list_marker(std::string_view line) {
  for (const std::string_view bullet : {"- ", "* ", "\u2022 ", "\u2014 ", "\u2013 "}) {
    if (line.starts_with(bullet)) return true;
  }
  std::size_t digits = 0;
  while (digits < line.size() && text::is_ascii_digit(line[digits])) ++digits;
  const std::size_t mark =
      digits > 0 && digits <= 3 ? digits : (!line.empty() && text::is_ascii_letter(line[0]) ? 1 : 0);
  if (mark == 0 || mark + 1 >= line.size() || line[mark + 1] != ' ') return false;
  return line[mark] == ')' || (digits > 0 && line[mark] == '.');
}

// A full stop, "!" or "?" followed by a space: the line holds more than one sentence.
bool has_inner_sentence_end(std::string_view line) {
  for (std::size_t pos = 0; pos + 1 < line.size(); ++pos) {
    if ((line[pos] == '.' || line[pos] == '!' || line[pos] == '?') && line[pos + 1] == ' ') return true;
  }
  return false;
}

// The words before the first colon that ends a word ("Cause of loss: hail"); none when the line
// has no such colon.
std::vector<std::string_view> label_words(std::string_view line) {
  for (std::size_t pos = line.find(':'); pos != std::string_view::npos; pos = line.find(':', pos + 1)) {
    if (pos + 1 == line.size() || line[pos + 1] == ' ') return text::split_words(line.substr(0, pos));
  }
  return {};
}

// "Reminder: after the appraisal call the mortgagee", "One option: to total the vehicle": after
// the colon a clause or an aim, not a field's value ("Cause of loss: hail", "Payment: to the
// insured"). A take of one line is a sentence too where a subject and its verb follow ("Note: in
// the hallway the baseboards are swollen"); under other lines such a line is a note's field ("The
// roof is done\nFYI: the gutters are next").
bool value_opens_clause(std::string_view line, bool only_line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return false;
  const std::string_view rest = line.substr(colon + 2);
  const std::vector<std::string_view> value = text::split_words(rest);
  if (value.empty()) return false;
  const std::string first = text::lowercase_full(value[0]);
  if (first == "to") return value.size() > 1 && !is_determiner(text::lowercase_full(value[1]));
  return text::contains_word(kLabelClauseOpeners, first) ||
         (only_line && read_following_words(rest) == FollowingWords::NewSentence);
}

bool is_label_line(std::string_view line, bool only_line) {
  const std::vector<std::string_view> label = label_words(line);
  return !label.empty() && label.size() <= kMaxLabelWords && !value_opens_clause(line, only_line);
}

// "Next steps:", "Items damaged:" above the lines of a list; not a letter's greeting.
bool is_list_header(std::string_view line) {
  if (!line.ends_with(':') || opens_with_greeting(line)) return false;
  const std::size_t words = text::split_words(line).size();
  return words > 0 && words <= kMaxHeaderWords;
}

bool ends_unpunctuated(std::string_view line) { return text::is_alphanumeric(utf8::char_before(line, line.size()).ch); }

// The last line continues a list: above it, over items without closing punctuation, a header.
bool continues_list(const std::vector<std::string_view>& lines) {
  for (std::size_t i = lines.size() - 1; i-- > 0;) {
    if (is_list_header(lines[i])) return true;
    if (!starts_with_list_marker(lines[i]) && !ends_unpunctuated(lines[i])) return false;
  }
  return false;
}

// The last line and the one or two above it, up to a closing line, are short signature lines.
bool in_signature(const std::vector<std::string_view>& lines) {
  for (std::size_t back = 2; back <= 3 && back <= lines.size(); ++back) {
    const std::string_view line = lines[lines.size() - back];
    if (text::split_words(line).size() > kMaxSignatureWords || has_inner_sentence_end(line)) return false;
    if (is_sign_off_closing(line)) return true;
  }
  return false;
}

}  // namespace

bool last_line_is_sentence(std::string_view text) {
  const std::vector<std::string_view> lines = non_empty_lines(text);
  if (lines.empty()) return false;
  const std::string_view last = lines.back();
  const bool item = starts_with_list_marker(last);
  // More than one sentence on the line is prose, whatever it starts with.
  if (has_inner_sentence_end(item ? last.substr(last.find(' ') + 1) : last)) return true;
  if (item || is_label_line(last, lines.size() == 1)) return false;
  if (text::split_words(last).size() <= kMaxSignatureWords && in_signature(lines)) return false;
  return !continues_list(lines);
}

}  // namespace ferrowhistle::cleanup
