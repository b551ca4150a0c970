/*
 * Turns a blank or "auto" edition text into the last recorded name, and keeps any other name in
 * one guarded optional that starts empty.
 */
#include "services/audit/edition_state.h"

#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::audit {

std::string EditionState::current() { return recorded_.get().value_or("general"); }

std::string EditionState::resolve(std::string_view edition) {
  const std::string_view trimmed = text::trim_white_space(edition);
  if (trimmed.empty() || text::ascii_iequals(trimmed, "auto")) return current();
  std::string name(trimmed);
  recorded_.set(name);
  return name;
}

}  // namespace ferrowhistle::audit
