#pragma once
// Memo and clinical labels dictated at the start of a line ("re:", "cc:", "dx:" ...) written in
// their usual capitals.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// A lower-case label word that opens a line (after spaces and tabs) and is followed at once by
// ":" becomes "CC", "PS", "BCC", "FYI" or gets its first letter capitalised ("Re", "Dx" ...).
// Anything else, labels already capitalised in any way included, is left alone.
std::string capitalize_label_prefixes(std::string_view text);

}  // namespace ferrowhistle::cleanup
