#pragma once
// The command lines a desktop's keyboard settings bind to reach the running program: the program
// started again with one of these arguments hands the action over and ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

inline constexpr std::string_view kToggleRecordingArgument = "--toggle-recording";
inline constexpr std::string_view kQuickRecallArgument = "--quick-recall";

// "<program> <argument>", the program's path quoted for the shell where it needs quoting.
std::string shortcut_command_line(const std::filesystem::path& program, std::string_view argument);

}  // namespace ferrowhistle::platform
