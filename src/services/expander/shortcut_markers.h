#pragma once
// Texts that the clean-up passes must not touch (spelled words, inserted shortcuts) wait in a list
// for the run and stand in the text as a short marker of control bytes until the last step.
#include <cstddef>
#include <string>
#include <vector>

namespace ferrowhistle::expander {

using PlaceholderList = std::vector<std::string>;

// The byte 0x02, one byte 0x10 + d for each decimal digit d of the index, the byte 0x03
// (index 12 gives 02 11 12 03).
std::string placeholder_token(std::size_t index);

// Appends the entry to the list and returns its token.
std::string add_placeholder(PlaceholderList& list, std::string entry);

}  // namespace ferrowhistle::expander
