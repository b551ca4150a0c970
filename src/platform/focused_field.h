#pragma once
// Reading the focused text field of another application through the desktop's accessibility
// interface. Positions and lengths are in UTF-16 code units.
#include <cstdint>
#include <optional>
#include <string>

#include "util/utf8.h"

namespace ferrowhistle::platform {

struct FocusedField {
  std::int64_t chars = 0;  // number of characters of the field
  std::int64_t selection_location = 0;
  std::int64_t selection_length = 0;  // 0: a plain caret
  std::string text;                   // the field's whole text, UTF-8
};

// Fields longer than this are not read.
inline constexpr std::int64_t kMaxFocusedFieldChars = 4'000'000;

class FocusedFieldReader {
 public:
  virtual ~FocusedFieldReader() = default;
  // The focused field of the application with this process id; nothing when the application
  // has no focused text field, does not expose it, or it is longer than kMaxFocusedFieldChars.
  virtual std::optional<FocusedField> read(std::int64_t pid) = 0;
  // How many characters (code points) that field holds, without its text: cheap enough to ask
  // often while keys go in. Nothing as for read().
  virtual std::optional<std::int64_t> character_count(std::int64_t pid);
  // Removes this range (UTF-16 units) of the application's focused field through the field's own
  // editing interface, for fields that have no Undo; false when the field offers no such
  // interface or refused. The caller reads the field again to know what it holds.
  virtual bool delete_text(std::int64_t pid, std::int64_t location, std::int64_t length) = 0;
};

inline std::optional<std::int64_t> FocusedFieldReader::character_count(std::int64_t pid) {
  const auto field = read(pid);
  if (!field) return std::nullopt;
  return static_cast<std::int64_t>(utf8::scalar_count(field->text));
}

}  // namespace ferrowhistle::platform
