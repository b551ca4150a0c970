#pragma once
// Starting a program found on PATH without waiting for it; arguments go to it as they are,
// never through a shell.
#include <expected>
#include <string>
#include <vector>

namespace ferrowhistle::platform {

// The error is the system's text when the program could not be started.
std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace ferrowhistle::platform
