/*
 * Defines the program's two desktop shortcuts, redirects older entries to the command-line client,
 * and words the result of adding shortcuts. The desktop's store is reached only through the
 * CustomShortcuts interface, so this code prepares command lines and text and changes no settings
 * itself.
 */
#include "platform/custom_shortcuts.h"

#include <fmt/format.h>
#include <unistd.h>

#include "platform/shortcut_command_line.h"

namespace ferrowhistle::platform {

std::vector<CustomShortcut> program_custom_shortcuts(const std::string& toggle_recording_command,
                                                     const std::string& quick_recall_command) {
  // The last two strings of each entry must describe the same keys, one for the desktop and one
  // for people.
  return {{"Start and stop dictation", toggle_recording_command, "<Control><Shift>space", "Ctrl+Shift+Space"},
          {"Quick Recall", quick_recall_command, "<Control><Shift>v", "Ctrl+Shift+V"}};
}

std::expected<std::vector<std::string>, std::string> move_program_shortcuts_to_client(
    CustomShortcuts& shortcuts, const std::filesystem::path& program) {
  const std::filesystem::path client = client_beside(program);
  // Without an executable client the entries stay as they are, and the empty list counts as
  // success.
  if (::access(client.c_str(), X_OK) != 0) return std::vector<std::string>{};
  std::vector<CommandMove> moves;
  for (const std::string_view argument : {kToggleRecordingArgument, kQuickRecallArgument}) {
    const std::string bound = shortcut_command_line(program, argument);
    // The old command must match the stored entry exactly, since move_commands compares whole
    // command lines.
    moves.push_back({program_command_line(program, argument), bound});
    // Entries that named the client beside the program, where the install also links it from its
    // "bin" folder: the same client, by the name the user is shown.
    if (const std::string beside = program_command_line(client, argument); beside != bound) {
      // Skipped when both spellings agree, as the move would replace a command with itself.
      moves.push_back({beside, bound});
    }
  }
  return shortcuts.move_commands(moves);
}

// Shortcuts that got their key share one sentence, and each other outcome adds its own after it,
// whatever the order in added. An empty list gives an empty string.
std::string added_shortcuts_sentence(const std::vector<CustomShortcutAdded>& added) {
  std::vector<std::string> with_keys;
  std::vector<std::string> others;
  for (const CustomShortcutAdded& one : added) {
    switch (one.outcome) {
      case CustomShortcutAdded::Outcome::Added:
        with_keys.push_back(fmt::format("\u201c{}\u201d on {}", one.name, one.keys));
        break;
      case CustomShortcutAdded::Outcome::AddedWithoutKey:
        others.push_back(fmt::format(
            "\u201c{}\u201d was added without a key, because {} is already \u201c{}\u201d: choose a key for it in your "
            "desktop's keyboard settings.",
            one.name, one.keys, one.key_owner));
        break;
      case CustomShortcutAdded::Outcome::AlreadyThere:
        others.push_back(fmt::format("\u201c{}\u201d was there already.", one.name));
        break;
    }
  }
  std::string sentence;
  if (!with_keys.empty()) {
    sentence = "Added to your desktop's custom shortcuts: ";
    // Two entries read “A” on X and “B” on Y.
    for (std::size_t i = 0; i < with_keys.size(); ++i) sentence += (i > 0 ? " and " : "") + with_keys[i];
    sentence += ".";
  }
  // The space is left out when no sentence stands before it.
  for (const std::string& other : others) sentence += (sentence.empty() ? "" : " ") + other;
  return sentence;
}

}  // namespace ferrowhistle::platform
