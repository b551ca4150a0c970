#pragma once
// The program's version: CMake's project version, the one definition the pages' build reads too.
// A library of its own that needs nothing but the C and C++ libraries.
#include <string>
#include <string_view>

namespace ferrowhistle::core {

std::string_view program_version();

// Run with this argument alone the program says version_line of its version and ends.
inline constexpr std::string_view kVersionArgument = "--version";
std::string version_line(std::string_view version);

}  // namespace ferrowhistle::core
