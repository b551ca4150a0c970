#pragma once
// "waiver" heard as "waver": the whole insurance pass and the last legal step.
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

std::string fix_waiver_wording(std::string_view text);

}  // namespace ferrowhistle::context_rules
