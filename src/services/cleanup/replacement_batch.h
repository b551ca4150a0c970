#pragma once
// A long list of caseless whole-word replacements applied in order, with the result of running
// CaselessReplacements::replace for each one, but without scanning the whole text once per entry.
#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

struct Replacement {
  std::string_view from;
  std::string_view to;
};

// Each replacement sees the text the earlier ones produced; inserted text is never searched again
// by the replacement that inserted it.
std::string apply_caseless_in_order(std::string_view text, std::span<const Replacement> replacements);

// The same, one full scan per replacement: the reference the fast form is checked against.
std::string apply_caseless_one_by_one(std::string_view text, std::span<const Replacement> replacements);

}  // namespace ferrowhistle::cleanup
