#pragma once
// The desktop's own store of custom keyboard shortcuts (GNOME keeps them in its settings), where
// the program may add its command lines once the user agreed; the user changes or removes them in
// the desktop's keyboard settings. Entries already there are never changed.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrowhistle::platform {

struct CustomShortcut {
  std::string name;
  std::string command;
  std::string binding;  // the desktop's notation, e.g. "<Control><Shift>space"
  std::string keys;     // the same for people, e.g. "Ctrl+Shift+Space"
};

// What became of one shortcut asked for.
struct CustomShortcutAdded {
  enum class Outcome { Added, AddedWithoutKey, AlreadyThere };
  std::string name;
  Outcome outcome = Outcome::Added;
  std::string keys;
  std::string key_owner;  // AddedWithoutKey: the user's shortcut that has the key already
  bool operator==(const CustomShortcutAdded&) const = default;
};

// One command line of the program's own replaced by another.
struct CommandMove {
  std::string from;
  std::string to;
};

class CustomShortcuts {
 public:
  virtual ~CustomShortcuts() = default;
  // Adds each shortcut not there yet (same command); one whose key another custom shortcut has is
  // added without a key. The error is a sentence.
  virtual std::expected<std::vector<CustomShortcutAdded>, std::string> add(
      const std::vector<CustomShortcut>& shortcuts) = 0;
  // Entries this program added (at places of its own) whose command is still exactly a move's
  // `from` run its `to` from now on, name and key kept. The user's own entries, and entries whose
  // command the user changed, stay as they are. Answers the names of the entries moved.
  virtual std::expected<std::vector<std::string>, std::string> move_commands(const std::vector<CommandMove>& moves) = 0;
};

// The program's two shortcuts as the desktop binds them, with its preferred keys.
std::vector<CustomShortcut> program_custom_shortcuts(const std::string& toggle_recording_command,
                                                     const std::string& quick_recall_command);

// The program's entries that still run the program at `program` itself, as earlier versions added
// them, moved to the command-line client beside it (when it is there), named as shortcut_command_line
// names it; so are entries that name that client by its path beside the program where the install
// links it from its "bin" folder. Answers the names moved.
std::expected<std::vector<std::string>, std::string> move_program_shortcuts_to_client(
    CustomShortcuts& shortcuts, const std::filesystem::path& program);

// What was added, in a sentence or two for the page.
std::string added_shortcuts_sentence(const std::vector<CustomShortcutAdded>& added);

}  // namespace ferrowhistle::platform
