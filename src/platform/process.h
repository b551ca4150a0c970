#pragma once
// Starting a new instance of this program.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::platform {

// The running executable's path, or the system's error text.
std::expected<std::filesystem::path, std::string> current_executable();
// Starts the executable again with this process's arguments, without waiting for it.
std::expected<void, std::string> relaunch(const std::filesystem::path& executable);

}  // namespace ferrowhistle::platform
