#pragma once
// Random record ids.
#include <string>

namespace ferrowhistle::uuid {

// A random UUID of version 4, lower-case and hyphenated, from the system's secure generator.
std::string new_v4();

}  // namespace ferrowhistle::uuid
