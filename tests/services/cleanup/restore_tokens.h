#pragma once
// Puts the placeholder entries back in place of their tokens, as the end of the clean-up does,
// so that test tables can show the finished text.
#include <string>

#include "services/cleanup/placeholder_tokens.h"
#include "util/text_replace.h"

namespace ferrowhistle::cleanup::testing {

inline std::string restore_tokens(std::string text, const PlaceholderList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) text::replace_all(text, placeholder_token(i), list[i]);
  return text;
}

}  // namespace ferrowhistle::cleanup::testing
