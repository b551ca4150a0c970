#pragma once
// Files of shell-style assignments (NAME=value lines, '#' comments), such as /etc/os-release and
// the desktop's user-dirs.dirs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform {

struct ShellAssignment {
  std::string_view name;   // trimmed
  std::string_view value;  // trimmed, quotes still on
};

std::vector<ShellAssignment> shell_assignments(std::string_view content);
// The value as the shell reads it: bare, or in single quotes, or in double quotes with backslash
// escapes.
std::string unquote_shell_value(std::string_view value);
std::optional<std::string> read_text_file(const std::filesystem::path& file);

}  // namespace ferrowhistle::platform
