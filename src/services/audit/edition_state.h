#pragma once
// The edition the program currently works in, as last named by an audit writer (normally the
// engine start with the page's choice). Process-wide, in memory only.
#include <string>
#include <string_view>

namespace ferrowhistle::audit {

// The recorded edition, or "general" while none was recorded.
std::string current_edition();

// Trims the text; empty or "auto" (any case) gives current_edition() and records nothing,
// anything else is recorded as the current edition and given back.
std::string resolve_edition_name(std::string_view edition);

// Forgets the recorded edition (tests).
void reset_current_edition();

}  // namespace ferrowhistle::audit
