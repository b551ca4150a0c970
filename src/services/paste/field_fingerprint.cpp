/*
 * Reduces another program's focused field to values that can be compared later, and selects a
 * fill-in blank after a paste. Fields are read through read_focused_field, so callers see an
 * oversized field as an unreadable one. select_first_blank counts the characters behind the blank,
 * lets the target settle, confirms that the program is in front and its caret follows the text,
 * and only then sends keys.
 */
#include "services/paste/field_fingerprint.h"

#include "core/log.h"
#include "services/paste/paste_targets.h"
#include "util/siphash.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
constexpr std::string_view kBlank = "___";
constexpr std::size_t kMaxCharsAfterBlank = 400;
constexpr std::chrono::milliseconds kBlankSettle{150};

// Tab, line feed and U+0020–U+02FF: text an editor shows as typed, one caret step per character.
bool allowed_after_blank(char32_t c) { return c == U'\t' || c == U'\n' || (c >= 0x20 && c <= 0x2FF); }

}  // namespace

std::optional<platform::FocusedField> read_focused_field(platform::FocusedFieldReader& fields, std::int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
  auto field = fields.read(pid);
  if (!field || field->chars > platform::kMaxFocusedFieldChars) return std::nullopt;
  return field;
}

std::uint64_t field_text_hash(std::string_view text) {
  siphash::Hasher hasher({}, 1, 3);
  hasher.update(text);
  hasher.update("\xFF");
  return hasher.finish();
}

FieldFingerprint field_fingerprint(const platform::FocusedField& field) {
  return FieldFingerprint{field.chars, field.selection_location, field.selection_length, field_text_hash(field.text)};
}

std::optional<FieldFingerprint> focused_field_fingerprint(platform::FocusedFieldReader& fields, std::int64_t pid) {
  const auto field = read_focused_field(fields, pid);
  if (!field) return std::nullopt;
  return field_fingerprint(*field);
}

bool caret_follows(const platform::FocusedField& field, std::string_view tail) {
  if (field.selection_length != 0 || field.selection_location < 0) return false;
  // The caret position counts UTF-16 units, so the text is cut in that form: after a single emoji
  // the caret stands at 2, not 1.
  const std::u16string units = utf16::from_utf8(field.text);
  if (static_cast<std::uint64_t>(field.selection_location) > units.size()) return false;
  const auto before = utf16::to_utf8(std::u16string_view(units).substr(0, field.selection_location));
  if (!before) return false;
  // Compared as the last M characters, M being the tail's character count.
  const std::size_t wanted = utf8::scalar_count(tail);
  std::size_t start = before->size();
  // Steps back over whole characters: with "ab ___, hi" before the caret and "___, hi" as the
  // tail, seven steps move start from 10 to 3. Reaching 0 early means there is less text than the
  // tail.
  for (std::size_t taken = 0; taken < wanted; ++taken) {
    if (start == 0) return false;
    start = utf8::char_before(*before, start).pos;
  }
  return std::string_view(*before).substr(start) == tail;
}

std::uint64_t select_first_blank(BlankSelection desk, std::string_view text, std::int64_t pid, std::string_view label) {
  const std::size_t blank = text.find(kBlank);
  if (blank == std::string_view::npos) return 0;
  const std::string_view after = text.substr(blank + kBlank.size());
  std::uint64_t count = 0;
  for (std::size_t pos = 0; pos < after.size();) {
    const utf8::CharAt c = utf8::char_at(after, pos);
    // The count must equal the Left presses needed, so a character outside the allowed set, such
    // as an emoji, ends the attempt, as does the 401st.
    if (!allowed_after_blank(c.ch) || ++count > kMaxCharsAfterBlank) return 0;
    pos = c.end();
  }
  desk.keyboard.clock.sleep_for(kBlankSettle);

  const auto front = frontmost_app(desk.apps);
  if (!front || front->pid != pid) {
    kLog.info("paste ({}): blank not selected, the target is no longer in front", label);
    return 0;
  }
  const auto field = read_focused_field(desk.fields, pid);
  if (!field || !caret_follows(*field, text.substr(blank))) {
    kLog.info("paste ({}): blank not selected, the caret could not be confirmed after the paste", label);
    return 0;
  }
  // For "Dear ___, hi" the count is 4: four presses bring the caret right behind the blank, three
  // more select it, and 7 is returned.
  press_left_arrow(desk.keyboard, count);
  select_left_chars(desk.keyboard);
  kLog.info("paste ({}): selected the first blank ({} chars from the end)", label, count + 3);
  return count + 3;
}

}  // namespace ferrowhistle::paste
