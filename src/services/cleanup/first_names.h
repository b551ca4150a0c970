#pragma once
// Common given names, compiled into the program. A capitalised first name is kept by the case
// repair, and a hyphenated name after a spelled word stays joined to it.
#include <string_view>

namespace ferrowhistle::cleanup {

// Exact lookup of an already lowercased word ("jean-pierre" is one name). Safe from any thread;
// the set is built on the first call.
bool is_first_name(std::string_view lowercase_word);

}  // namespace ferrowhistle::cleanup
