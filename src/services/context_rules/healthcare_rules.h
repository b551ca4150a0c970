#pragma once
// The healthcare edition's context rules, each a pass of its own, run in this order by
// apply_healthcare_rules.
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

std::string repair_decimal_commas(std::string_view text);  // give 0, 5 mg -> give 0.5 mg
std::string repair_febrile(std::string_view text);         // is ephibrial. -> is afebrile.
std::string repair_st_segment(std::string_view text);      // SD elevation -> ST elevation
std::string repair_succinate(std::string_view text);       // metoprolol six and eight 25 mg
std::string apply_healthcare_rules(std::string_view text);

}  // namespace ferrowhistle::context_rules
