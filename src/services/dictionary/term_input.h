#pragma once
// What every command that stores terms refuses or tidies before it writes: a term with no text
// would turn each of its alternatives into nothing in every take, and a blank alternative would
// match every gap between words.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::dictionary {

inline constexpr std::string_view kBlankTermMessage = "A term cannot be empty.";

// True when the term has no character other than white space.
bool is_blank_term(std::string_view term);

// Each alternative without white space at its ends; blank ones dropped, order kept.
std::vector<std::string> clean_alternatives(const std::vector<std::string>& alternatives);

}  // namespace ferrowhistle::dictionary
