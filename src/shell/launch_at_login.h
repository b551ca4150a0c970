#pragma once
// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<identifier>.desktop,
// starting the executable with the single argument platform::kAutostartArgument.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop_services.h"
#include "platform/start_arguments.h"

namespace ferrowhistle::shell {

// The Exec value for a program path, quoted and escaped as desktop entries require; nothing for a
// path that a desktop entry cannot carry (control characters).
std::optional<std::string> desktop_exec_line(const std::filesystem::path& program);

class LaunchAtLogin final : public platform::LaunchAtLogin {
 public:
  // entry: the autostart file to manage; program: what it starts.
  LaunchAtLogin(std::optional<std::filesystem::path> entry, std::filesystem::path program, std::string name);

  // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) / identifier ".desktop"; nothing
  // without a home folder.
  static std::optional<std::filesystem::path> entry_path(std::string_view identifier);

  std::expected<bool, std::string> is_enabled() override;
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;

 private:
  std::optional<std::filesystem::path> entry_;
  std::filesystem::path program_;
  std::string name_;
};

}  // namespace ferrowhistle::shell
