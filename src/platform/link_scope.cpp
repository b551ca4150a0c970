/*
 * Accepts a link by its exact lower-case scheme and one word character anywhere after it: "tel:+1"
 * passes, "tel:+" does not.
 */
#include "platform/link_scope.h"

#include <array>

#include "util/unicode_class.h"

namespace ferrowhistle::platform {

bool is_openable_link(std::string_view url) {
  constexpr std::array<std::string_view, 4> schemes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view scheme : schemes) {
    if (!url.starts_with(scheme)) continue;
    for (char c : url.substr(scheme.size())) {
      if (text::is_ascii_alnum(c) || c == '_') return true;
    }
    // No scheme here begins another, so the rest need no try.
    return false;
  }
  return false;
}

}  // namespace ferrowhistle::platform
