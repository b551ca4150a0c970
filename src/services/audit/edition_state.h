#pragma once
// The edition the program currently works in, as last named by an audit writer (normally the
// engine start with the page's choice). In memory only.
#include <optional>
#include <string>
#include <string_view>

#include "util/guarded.h"

namespace ferrowhistle::audit {

class EditionState {
 public:
  // The recorded edition, or "general" while none was recorded.
  std::string current();

  // Trims the text; empty or "auto" (any case) gives current() and records nothing, anything else
  // is recorded as the current edition and given back.
  std::string resolve(std::string_view edition);

 private:
  Guarded<std::optional<std::string>> recorded_;
};

}  // namespace ferrowhistle::audit
