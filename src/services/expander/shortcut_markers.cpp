/*
 * Builds control-byte tokens that encode a list position, so entries must keep their places while
 * tokens for them are in use; index 0 gives 02 10 03.
 */
#include "services/expander/shortcut_markers.h"

#include <utility>

namespace ferrowhistle::expander {

std::string placeholder_token(std::size_t index) {
  std::string token(1, '\x02');
  for (const char digit : std::to_string(index)) token.push_back(static_cast<char>(0x10 + (digit - '0')));
  token.push_back('\x03');
  return token;
}

std::string add_placeholder(PlaceholderList& list, std::string entry) {
  list.push_back(std::move(entry));
  return placeholder_token(list.size() - 1);
}

}  // namespace ferrowhistle::expander
