#pragma once
// Random ids: dictionary terms, audit entries and the other rows the core creates.
#include <string>

namespace ferrowhistle::uuid {

// A random UUID of version 4, lower-case and hyphenated (36 characters), from the system's secure
// generator. Throws std::runtime_error when the generator fails.
std::string new_v4();

}  // namespace ferrowhistle::uuid
