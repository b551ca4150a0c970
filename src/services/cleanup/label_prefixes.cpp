/*
 * Rewrites the text line by line: capitalize_label_prefixes cuts it at line feeds and
 * capitalize_line appends each line to the shared output, changed or not. Only letter case
 * changes, so the result has the same length as the input.
 */
#include "services/cleanup/label_prefixes.h"

#include <algorithm>
#include <array>
#include <span>

#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 4> kAllCapitals{"cc", "ps", "bcc", "fyi"};
// Of those, the ones with no form in small letters: after a spoken break, which capitalises only
// the first letter ("Ps:"), they take their capitals; "Cc:" and "Bcc:" are how mail writes them.
constexpr std::array<std::string_view, 2> kAcronymsOnly{"ps", "fyi"};
// "subject", with 7 letters, is the longest label. split_fused_label_marks skips words over 13
// bytes, which is 7 plus the 6 of "period", so a longer label here needs that limit raised too.
constexpr std::array<std::string_view, 14> kFirstCapital{"re",   "to",   "dx",   "rx",   "hx",   "tx",    "sx",
                                                         "attn", "from", "date", "note", "plan", "notes", "subject"};

bool listed(std::span<const std::string_view> words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

void capitalize_line(std::string& out, std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < line.size() && text::is_ascii_lower(line[end])) ++end;
  const std::string_view word = line.substr(start, end - start);
  out.append(line.substr(0, start));
  // No small letters at the start, but a capital: this may be "Ps:" or "Fyi:". In "PS:" the run of
  // small letters after "P" is empty, the next character is "S" and not a colon, and the line
  // stays as it is.
  if (word.empty() && end < line.size() && text::is_ascii_upper(line[end])) {
    std::size_t last = end + 1;
    while (last < line.size() && text::is_ascii_lower(line[last])) ++last;
    const std::string lower = text::ascii_lowercase(line.substr(start, last - start));
    if (last < line.size() && line[last] == ':' && listed(kAcronymsOnly, lower)) {
      for (const char c : lower) out.push_back(text::ascii_upper(c));
      out.append(line.substr(last));
      return;
    }
  }
  // The colon has to touch the word: "re: roof" becomes "Re: roof", but "re : roof" is left alone.
  if (!word.empty() && end < line.size() && line[end] == ':') {
    if (listed(kAllCapitals, word)) {
      for (char c : word) out.push_back(text::ascii_upper(c));
      out.append(line.substr(end));
      return;
    }
    if (listed(kFirstCapital, word)) {
      out.push_back(text::ascii_upper(word[0]));
      out.append(line.substr(start + 1));
      return;
    }
  }
  out.append(line.substr(start));
}

}  // namespace

bool is_label_word(std::string_view lower) { return listed(kAllCapitals, lower) || listed(kFirstCapital, lower); }

std::string capitalize_label_prefixes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    capitalize_line(out, text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // The last piece has no line feed to put back. Text that ends in one gives a final empty line,
    // so the line feed is kept and none is added.
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace ferrowhistle::cleanup
