#include "platform/shortcut_command_line.h"

#include <algorithm>

namespace ferrowhistle::platform {

std::filesystem::path client_beside(const std::filesystem::path& program) {
  return program.parent_path() / kClientProgramName;
}

std::string program_command_line(const std::filesystem::path& executable, std::string_view argument) {
  const std::string& path = executable.native();
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+';
  });
  std::string line;
  line.reserve(path.size() * 4 + argument.size() + 3);
  if (plain) {
    line.append(path);
  } else {
    // Single quotes keep everything as it is but a single quote, which is closed, escaped and reopened.
    line.push_back('\'');
    for (const char c : path) {
      if (c == '\'') {
        line.append("'\\''");
      } else {
        line.push_back(c);
      }
    }
    line.push_back('\'');
  }
  line.push_back(' ');
  line.append(argument.data(), argument.size());
  return line;
}

std::string shortcut_command_line(const std::filesystem::path& program, std::string_view argument) {
  return program_command_line(client_beside(program), argument);
}

}  // namespace ferrowhistle::platform
