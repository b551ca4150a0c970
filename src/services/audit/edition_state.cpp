#include "services/audit/edition_state.h"

#include <optional>

#include "util/guarded.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::audit {
namespace {

Guarded<std::optional<std::string>>& edition_slot() {
  static Guarded<std::optional<std::string>> slot;
  return slot;
}

}  // namespace

std::string current_edition() { return edition_slot().get().value_or("general"); }

std::string resolve_edition_name(std::string_view edition) {
  const std::string_view trimmed = text::trim_white_space(edition);
  if (trimmed.empty() || text::ascii_iequals(trimmed, "auto")) return current_edition();
  std::string name(trimmed);
  edition_slot().set(name);
  return name;
}

void reset_current_edition() { edition_slot().set(std::nullopt); }

}  // namespace ferrowhistle::audit
