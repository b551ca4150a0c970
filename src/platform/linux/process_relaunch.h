#pragma once
// Starting this program again from /proc/self: the same executable with the same arguments.
#include "platform/process.h"

namespace ferrowhistle::platform {

class ProcSelfLauncher final : public ProgramLauncher {
 public:
  std::expected<std::filesystem::path, std::string> current_executable() const override;
  std::expected<void, std::string> relaunch(const std::filesystem::path& executable) const override;
};

}  // namespace ferrowhistle::platform
