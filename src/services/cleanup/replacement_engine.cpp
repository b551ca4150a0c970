#include "services/cleanup/replacement_engine.h"

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

struct Occurrence {
  std::size_t start;
  std::size_t end;
};

// A text character's caseless form: ASCII by A-Z to a-z, U+0080..U+00BF unchanged, the rest by
// the full lowercase mapping, final sigma taken as sigma.
text::CaseMapping fold_char(char32_t ch) {
  if (ch < 0x80) return {{(ch >= 'A' && ch <= 'Z') ? ch + 32 : ch}, 1};
  if (ch < 0xC0) return {{ch}, 1};
  text::CaseMapping lower = text::lower_mapping(ch);
  for (std::size_t i = 0; i < lower.size; ++i) {
    if (lower.chars[i] == U'\u03C2') lower.chars[i] = U'\u03C3';
  }
  return lower;
}

// First occurrence, at or after byte `from`, of the folded needle in the text folded character by
// character. The occurrence ends after the last text character used.
std::optional<Occurrence> find_folded(std::string_view text, const std::u32string& needle, std::size_t from) {
  for (std::size_t start = from; start < text.size(); start = utf8::char_at(text, start).end()) {
    std::size_t matched = 0;
    std::size_t pos = start;
    bool agrees = true;
    while (agrees && matched < needle.size() && pos < text.size()) {
      const utf8::CharAt c = utf8::char_at(text, pos);
      const text::CaseMapping folded = fold_char(c.ch);
      for (std::size_t k = 0; k < folded.size && matched < needle.size(); ++k, ++matched) {
        if (folded.chars[k] != needle[matched]) {
          agrees = false;
          break;
        }
      }
      pos = c.end();
    }
    if (agrees && matched == needle.size()) return Occurrence{start, pos};
  }
  return std::nullopt;
}

bool whole_word(std::string_view text, Occurrence occurrence) {
  if (occurrence.end == occurrence.start) return false;
  if (occurrence.end < text.size() && text::is_alphanumeric(utf8::char_at(text, occurrence.end).ch)) return false;
  if (occurrence.start > 0 && text::is_alphanumeric(utf8::char_before(text, occurrence.start).ch)) return false;
  return true;
}

// `to()` gives the replacement; it is asked only once a whole-word occurrence is found.
template <class To>
std::string replace_words(std::string_view text, std::string_view from, To&& to, bool case_sensitive) {
  std::string out;
  if (from.empty()) return std::string(text);

  enum class Mode { Exact, AsciiCaseless, UnicodeCaseless };
  const Mode mode = case_sensitive                                   ? Mode::Exact
                    : (utf8::is_ascii(text) && utf8::is_ascii(from)) ? Mode::AsciiCaseless
                                                                     : Mode::UnicodeCaseless;
  const std::u32string folded_from = mode == Mode::UnicodeCaseless ? text::fold_case_chars(from) : std::u32string();

  const auto find_from = [&](std::size_t pos) -> std::optional<Occurrence> {
    switch (mode) {
      case Mode::Exact: {
        const std::size_t at = text.find(from, pos);
        if (at == std::string_view::npos) return std::nullopt;
        return Occurrence{at, at + from.size()};
      }
      case Mode::AsciiCaseless: {
        const auto at = find_ascii_caseless(text.substr(pos), from);
        if (!at) return std::nullopt;
        return Occurrence{pos + *at, pos + *at + from.size()};
      }
      case Mode::UnicodeCaseless:
        return find_folded(text, folded_from, pos);
    }
    return std::nullopt;
  };

  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::optional<Occurrence> found = find_from(pos);
    if (!found) break;
    if (whole_word(text, *found)) {
      out.append(text.substr(pos, found->start - pos));
      out.append(to());
      pos = found->end;
    } else {
      // Keep the first character only, so that an occurrence starting inside this one is found.
      const std::size_t next = utf8::char_at(text, found->start).end();
      out.append(text.substr(pos, next - pos));
      pos = next;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

std::optional<std::size_t> find_ascii_caseless(std::string_view haystack, std::string_view needle) {
  if (!utf8::is_ascii(needle)) {
    const std::size_t at = haystack.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
  }
  if (haystack.size() < needle.size()) return std::nullopt;
  if (needle.empty()) return 0;
  const char first_lower = text::ascii_lower(needle[0]);
  const std::size_t last_start = haystack.size() - needle.size();
  for (std::size_t start = 0; start <= last_start; ++start) {
    if (text::ascii_lower(haystack[start]) != first_lower) continue;
    std::size_t i = 1;
    while (i < needle.size() && text::ascii_lower(haystack[start + i]) == text::ascii_lower(needle[i])) ++i;
    if (i == needle.size()) return start;
  }
  return std::nullopt;
}

std::string apply_replacements(std::string_view text, std::string_view from, std::string_view to, bool case_sensitive) {
  if (utf8::is_valid(text) && utf8::is_valid(from) && utf8::is_valid(to)) {
    return replace_words(
        text, from, [to] { return to; }, case_sensitive);
  }
  const std::string valid_to = utf8::sanitize(to);
  return replace_words(
      utf8::sanitize(text), utf8::sanitize(from), [&valid_to]() -> std::string_view { return valid_to; },
      case_sensitive);
}

std::string apply_replacements_with(std::string_view text, std::string_view from,
                                    const std::function<std::string()>& make_to, bool case_sensitive) {
  std::optional<std::string> made;
  const auto to = [&]() -> std::string_view {
    if (!made) made = utf8::sanitize(make_to());
    return *made;
  };
  if (utf8::is_valid(text) && utf8::is_valid(from)) return replace_words(text, from, to, case_sensitive);
  return replace_words(utf8::sanitize(text), utf8::sanitize(from), to, case_sensitive);
}

namespace {

// Calls fn with each maximal run of ASCII letters and digits of an ASCII text.
template <class Fn>
void for_each_ascii_run(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && !text::is_ascii_alnum(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text::is_ascii_alnum(text[pos])) ++pos;
    if (pos > start) fn(text.substr(start, pos - start));
  }
}

}  // namespace

CaselessReplacements::CaselessReplacements(std::string_view text) : text_(text) {
  indexed_ = utf8::is_ascii(text_);
  if (indexed_) remember_words(text_);
}

// A text repeats its words: each is lowered into one buffer and stored only when new.
void CaselessReplacements::remember_words(std::string_view text) {
  std::string lowered;
  for_each_ascii_run(text, [&](std::string_view run) {
    lowered.assign(run);
    for (char& c : lowered) c = text::ascii_lower(c);
    if (!words_.contains(lowered)) words_.insert(lowered);
  });
}

bool CaselessReplacements::may_occur(std::string_view from) const {
  if (!indexed_ || !utf8::is_ascii(from)) return true;
  bool all_held = true;
  for_each_ascii_run(from, [&](std::string_view run) {
    if (all_held && !words_.contains(text::ascii_lowercase(run))) all_held = false;
  });
  return all_held;
}

void CaselessReplacements::replace(std::string_view from, std::string_view to) {
  if (!may_occur(from)) return;
  std::string replaced = apply_replacements(text_, from, to, false);
  if (replaced == text_) return;
  text_ = std::move(replaced);
  // The inserted text stands between characters that are not letters or digits, so its runs are
  // whole words of the new text; nothing else can form a new word.
  if (indexed_ && !utf8::is_ascii(to)) indexed_ = false;
  if (indexed_) remember_words(to);
}

}  // namespace ferrowhistle::cleanup
