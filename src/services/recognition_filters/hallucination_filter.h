#pragma once
// Removes text the recogniser produced without anyone saying it: repeated sentences, loops at
// the end of a decode window, echoed sentences, stock sign-offs and repeated tail words. Runs on
// the decoded text of every recognition pass, chunk and segment. Never fails.
#include <string>
#include <string_view>

namespace ferrowhistle::recognition_filters {

// window_continues: the text comes from a decode window that more audio follows; medical_fixes:
// the medical repeat fixes run first (the healthcare edition).
std::string filter_hallucinations(std::string_view text, bool window_continues, bool medical_fixes);

}  // namespace ferrowhistle::recognition_filters
