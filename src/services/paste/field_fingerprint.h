#pragma once
// What another application's focused field looks like at one moment, for proving later that
// nothing changed there, and the selection of a fill-in blank "___" after a paste.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "platform/desktop_apps.h"
#include "platform/focused_field.h"
#include "services/paste/key_strokes.h"

namespace ferrowhistle::paste {

struct FieldFingerprint {
  std::int64_t chars = 0;
  std::int64_t sel_location = 0;
  std::int64_t sel_length = 0;
  std::uint64_t text_hash = 0;
  bool operator==(const FieldFingerprint&) const = default;
};

// The focused field of the application, or nothing (unreadable, or over the length limit).
std::optional<platform::FocusedField> read_focused_field(platform::FocusedFieldReader& fields, std::int64_t pid);
// SipHash-1-3 with an all-zero key over the text's bytes followed by one byte 0xFF.
std::uint64_t field_text_hash(std::string_view text);
FieldFingerprint field_fingerprint(const platform::FocusedField& field);
std::optional<FieldFingerprint> focused_field_fingerprint(platform::FocusedFieldReader& fields, std::int64_t pid);

// Whether the text before the field's caret (a plain caret) ends with `tail`.
bool caret_follows(const platform::FocusedField& field, std::string_view tail);

struct BlankSelection {
  platform::DesktopApps& apps;
  platform::FocusedFieldReader& fields;
  Keyboard keyboard;
};
// After a paste of `text` into the application `pid`: selects the text's first "___" when the
// caret is still right after the pasted text. Returns the key presses it sent (0: none).
std::uint64_t select_first_blank(BlankSelection desk, std::string_view text, std::int64_t pid, std::string_view label);

}  // namespace ferrowhistle::paste
