#include "services/paste/take_spacing.h"

#include <algorithm>

#include "services/paste/scratch_that.h"
#include "util/punctuation_class.h"
#include "util/unicode_class.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

// Enough to tell an opening straight quote from a closing one.
constexpr std::size_t kCharsBefore = 2;

std::string_view last_chars(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < count && start > 0; ++taken) start = utf8::char_before(text, start).pos;
  return text.substr(start);
}

std::string_view first_char(std::string_view text) {
  return text.empty() ? text : text.substr(0, utf8::char_at(text, 0).end());
}

bool opens(char32_t c) { return text::is_white_space(c) || text::is_opening_punctuation(c); }

// Whether a take that follows this text needs a space in between.
bool wants_space_after(std::string_view before) {
  if (before.empty()) return false;
  const utf8::CharAt last = utf8::char_before(before, before.size());
  if (opens(last.ch)) return false;
  // A straight quote opens at the start or after a space or an opening bracket, and closes
  // after anything else.
  if (last.ch == U'"' || last.ch == U'\'') return last.pos > 0 && !opens(utf8::char_before(before, last.pos).ch);
  return true;
}

// Whether the last dictation's field is still as that dictation left it, where only the input
// counters can tell: no more than the take's own shortcut presses counted since, and no click.
bool untouched_since(const LastDictation& last, const TargetApp& target,
                     const std::optional<platform::InputEventCounts>& counts_now) {
  return target.pid > 0 && last.target == target && counts_now && input_unchanged_since(last, *counts_now);
}

}  // namespace

CaretSides caret_sides(const platform::FocusedField& field) {
  const std::u16string units = utf16::from_utf8(field.text);
  const auto size = static_cast<std::int64_t>(units.size());
  const std::int64_t start = std::clamp<std::int64_t>(field.selection_location, 0, size);
  const std::int64_t end = std::clamp<std::int64_t>(start + field.selection_length, start, size);
  const std::u16string_view all(units);
  const auto before = utf16::to_utf8(all.substr(0, static_cast<std::size_t>(start)));
  const auto after = utf16::to_utf8(all.substr(static_cast<std::size_t>(end)));
  CaretSides sides;
  if (before) sides.before = last_chars(*before, kCharsBefore);
  if (after) sides.after = first_char(*after);
  return sides;
}

std::string take_ending(std::string_view text) { return std::string(last_chars(text, kCharsBefore)); }

CaretSides sides_of_take(const std::optional<platform::FocusedField>& field, const std::optional<LastDictation>& last,
                         const TargetApp& target, const std::optional<platform::InputEventCounts>& counts_now) {
  if (field) return caret_sides(*field);
  if (last && untouched_since(*last, target, counts_now)) return {last->ending, ""};
  return {};
}

std::string spaced_take(std::string_view take, const CaretSides& sides) {
  if (take.empty()) return {};
  const char32_t first = utf8::char_at(take, 0).ch;
  const char32_t last = utf8::char_before(take, take.size()).ch;
  const bool space_before =
      wants_space_after(sides.before) && !text::is_white_space(first) && !text::is_closing_punctuation(first);
  const bool space_after =
      !sides.after.empty() && text::is_alphanumeric(utf8::char_at(sides.after, 0).ch) && !opens(last);
  std::string spaced;
  spaced.reserve(take.size() + 2);
  if (space_before) spaced += ' ';
  spaced += take;
  if (space_after) spaced += ' ';
  return spaced;
}

}  // namespace ferrowhistle::paste
