#pragma once
// Whole-text edits that several clean-up passes repeat between their own steps.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// Replaces every non-overlapping occurrence of `from` (not empty), left to right, in one sweep.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// Same as replacing "  " by " " until no two spaces in a row are left: every run of U+0020
// becomes one space. Other white space is kept.
void collapse_space_runs(std::string& text);

// Removes Unicode white space at both ends.
void trim_whitespace(std::string& text);

}  // namespace ferrowhistle::cleanup
