#pragma once
// The program's version: CMake's project version, the one definition the pages' build reads too.
#include <string_view>

namespace ferrowhistle::core {

std::string_view program_version();

}  // namespace ferrowhistle::core
