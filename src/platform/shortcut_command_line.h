#pragma once
// The command lines a desktop's keyboard settings bind to reach the running program: the small
// client beside the program hands the action over (starting the program when none runs) and ends.
// The program itself started with one of these arguments hands the action over too, as command
// lines bound before the client existed do.
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

inline constexpr std::string_view kToggleRecordingArgument = "--toggle-recording";
inline constexpr std::string_view kQuickRecallArgument = "--quick-recall";
// The client's only: shows the main window, as launching the program again does.
inline constexpr std::string_view kShowArgument = "--show";
// The program started for an action: in the tray, its main window hidden.
inline constexpr std::string_view kBackgroundArgument = "--background";
inline constexpr std::string_view kClientProgramName = "ferrowhistle-ctl";
inline constexpr std::string_view kProgramName = "ferrowhistle";

// The client installed beside `program`.
std::filesystem::path client_beside(const std::filesystem::path& program);

// "<executable> <argument>", the path quoted for the shell where it needs quoting.
std::string program_command_line(const std::filesystem::path& executable, std::string_view argument);

// What the desktop binds for the program at `program`: the client beside it with the argument,
// named by the link to it in the install's "bin" folder when there is one (the name the user
// knows, and the same across updates).
std::string shortcut_command_line(const std::filesystem::path& program, std::string_view argument);

}  // namespace ferrowhistle::platform
