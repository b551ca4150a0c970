#pragma once
// Texts that later clean-up passes must not touch (spelled words, inserted shortcuts) are kept in
// a list for the run and stand in the text as a short token of control bytes; the last step puts
// them back.
#include <cstddef>
#include <string>
#include <vector>

namespace ferrowhistle::cleanup {

using PlaceholderList = std::vector<std::string>;

// The byte 0x02, one byte 0x10 + d for each decimal digit d of the index, the byte 0x03
// (index 12 gives 02 11 12 03).
std::string placeholder_token(std::size_t index);

// Appends the entry to the list and returns its token.
std::string add_placeholder(PlaceholderList& list, std::string entry);

}  // namespace ferrowhistle::cleanup
