#include "services/audit/edition_state.h"

#include <algorithm>
#include <optional>

#include "services/database/word_count.h"
#include "util/utf8.h"

#include "util/guarded.h"

namespace ferrowhistle::audit {
namespace {

Guarded<std::optional<std::string>>& edition_slot() {
  static Guarded<std::optional<std::string>> slot;
  return slot;
}

// Unicode white space at both ends, as in the edition texts the pages send.
std::string_view trim(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    if (!decoded.valid || !database::is_unicode_white_space(decoded.scalar)) {
      begin = std::min(begin, pos);
      end = pos + decoded.length;
    }
    pos += decoded.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

bool is_auto(std::string_view text) {
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != "auto"[i]) return false;
  }
  return true;
}

}  // namespace

std::string current_edition() { return edition_slot().get().value_or("general"); }

std::string resolve_edition_name(std::string_view edition) {
  const std::string_view trimmed = trim(edition);
  if (trimmed.empty() || is_auto(trimmed)) return current_edition();
  std::string name(trimmed);
  edition_slot().set(name);
  return name;
}

void reset_current_edition() { edition_slot().set(std::nullopt); }

}  // namespace ferrowhistle::audit
