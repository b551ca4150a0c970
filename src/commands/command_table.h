#pragma once
// The fixed table of the program's page commands: the name and how it runs.
#include <array>
#include <string_view>

namespace ferrowhistle::commands {

enum class CommandMode { Inline, Task };

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
};

inline constexpr std::size_t kCommandCount = 136;
inline constexpr std::size_t kShortestCommandName = 10;
inline constexpr std::size_t kLongestCommandName = 31;

const std::array<CommandSpec, kCommandCount>& command_table();
// The table entry with exactly this name (byte for byte), or nullptr.
const CommandSpec* find_command(std::string_view name);

}  // namespace ferrowhistle::commands
