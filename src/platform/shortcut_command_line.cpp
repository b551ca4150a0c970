#include "platform/shortcut_command_line.h"

#include <algorithm>
#include <system_error>

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// The installs put the program in "<prefix>/lib/ferrowhistle" and link the client from
// "<prefix>/bin"; a few folders up is as far as such a prefix can be.
constexpr int kPrefixDepth = 3;

// The client as the shortcut names it: "<prefix>/bin/ferrowhistle-ctl" when that leads to the
// client beside program, else the client beside program.
fs::path bound_client(const fs::path& program) {
  const fs::path beside = client_beside(program);
  fs::path folder = program.parent_path();
  for (int up = 0; up < kPrefixDepth && folder.has_relative_path(); ++up) {
    folder = folder.parent_path();
    const fs::path linked = folder / "bin" / kClientProgramName;
    std::error_code unreadable;
    if (linked != beside && fs::equivalent(linked, beside, unreadable)) return linked;
  }
  return beside;
}

}  // namespace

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
  return program_command_line(bound_client(program), argument);
}

}  // namespace ferrowhistle::platform
