/*
 * Decides whether the characters just typed end in a shortcut's trigger, and builds the text that
 * replaces it. TypedBuffer collects the characters, match_trigger compares their end with the list
 * from active_triggers_of, and expansion_text turns a match into the replacement. The delimiter
 * must be pushed before match_trigger is asked, because a match is only looked for behind one.
 * Nothing is deleted here: the match carries the count for the caller.
 */
#include "services/global_expander/triggers.h"

#include <algorithm>
#include <string_view>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::global_expander {
namespace {

constexpr std::size_t kBufferLimit = 128;
constexpr std::size_t kBufferKeep = 64;

// A lower-case mapping can hold more than one character, so the sizes must agree before the
// characters are compared.
bool same_ignoring_case(char32_t a, char32_t b) {
  if (a == b) return true;
  const auto la = text::lower_mapping(a);
  const auto lb = text::lower_mapping(b);
  return la.size == lb.size && std::equal(la.chars.begin(), la.chars.begin() + la.size, lb.chars.begin());
}

bool tail_matches(std::u32string_view tail, std::u32string_view trigger, bool case_sensitive) {
  if (case_sensitive) return tail == trigger;
  return std::equal(tail.begin(), tail.end(), trigger.begin(), trigger.end(), same_ignoring_case);
}

}  // namespace

bool is_word_delimiter(char32_t c) {
  constexpr std::u32string_view kDelimiters = U"\t\n\r !),.:;?]}";
  return kDelimiters.find(c) != std::u32string_view::npos;
}

std::vector<ActiveTrigger> active_triggers_of(const std::vector<database::ExpanderSnippet>& snippets) {
  std::vector<ActiveTrigger> triggers;
  for (const auto& snippet : snippets) {
    if (snippet.enabled) triggers.push_back({snippet.trigger, snippet.expansion, snippet.case_sensitive});
  }
  return triggers;
}

void TypedBuffer::push(char32_t c) {
  // With 128 characters held, the oldest 64 go and the new one makes 65, so the costly erase comes
  // once in 64 pushes.
  if (chars_.size() >= kBufferLimit) chars_.erase(0, chars_.size() - kBufferKeep);
  chars_.push_back(c);
}

std::optional<TriggerMatch> match_trigger(const std::u32string& typed, const std::vector<ActiveTrigger>& triggers) {
  if (typed.empty() || !is_word_delimiter(typed.back())) return std::nullopt;
  const char32_t delimiter = typed.back();
  const std::u32string_view before = std::u32string_view(typed).substr(0, typed.size() - 1);
  for (const auto& active : triggers) {
    const std::u32string trigger = utf8::decode_all(active.trigger);
    const std::size_t n = trigger.size();
    // An empty trigger would match before any delimiter, and the length check keeps the
    // subtraction below from wrapping.
    if (n == 0 || before.size() < n) continue;
    const std::u32string_view tail = before.substr(before.size() - n);
    if (!tail_matches(tail, trigger, active.case_sensitive)) continue;
    // For "go omw " and the trigger "omw" the previous character is a space, so it matches with a
    // delete_count of 4; "xomw " fails on the x.
    if (before.size() > n) {
      const char32_t previous = before[before.size() - n - 1];
      if (!text::is_white_space(previous) && !is_word_delimiter(previous)) continue;
    }
    const bool line_end = delimiter == U'\r' || delimiter == U'\n';
    return TriggerMatch{n + 1, active.expansion, line_end ? std::string("\n") : utf8::encode(delimiter)};
  }
  return std::nullopt;
}

std::string expansion_text(const TriggerMatch& match, const expander::PlaceholderSources& sources) {
  return expander::expand_placeholders(match.expansion, sources) + match.delimiter;
}

}  // namespace ferrowhistle::global_expander
