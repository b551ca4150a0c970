#pragma once
// The legal edition's context rules, run in this order by apply_legal_rules (the waiver rule,
// shared with the insurance edition, is the last step).
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

std::string fix_counsel_wording(std::string_view text);  // plaintiff's council -> counsel
std::string fix_laches_wording(std::string_view text);   // barred by latches -> laches
std::string apply_legal_rules(std::string_view text);

}  // namespace ferrowhistle::context_rules
