#pragma once
// Starting a new instance of this program.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::platform {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // The running executable's path, or the system's error text.
  virtual std::expected<std::filesystem::path, std::string> current_executable() const = 0;
  // Starts the executable again with this process's arguments, without waiting for it.
  virtual std::expected<void, std::string> relaunch(const std::filesystem::path& executable) const = 0;
};

}  // namespace ferrowhistle::platform
