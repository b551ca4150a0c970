#pragma once
// Memo and clinical labels dictated at the start of a line ("re:", "cc:", "dx:" ...) written in
// their usual capitals.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// A lower-case label word that opens a line (after spaces and tabs) and is followed at once by
// ":" becomes "CC", "PS", "BCC", "FYI" or gets its first letter capitalised ("Re", "Dx" ...); "Ps"
// and "Fyi", as a spoken break leaves them, become "PS" and "FYI". Anything else, labels
// capitalised in any other way included, is left alone.
std::string capitalize_label_prefixes(std::string_view text);

// One of those label words, lowercase ("re", "cc", "subject").
bool is_label_word(std::string_view lower);

}  // namespace ferrowhistle::cleanup
