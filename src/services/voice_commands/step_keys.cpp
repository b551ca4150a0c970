/*
 * Keeps one fixed table that pairs each stored key name and its label with the key press it stands
 * for. The editor's list and the parser both read that table, so a name that can be picked can
 * also be parsed.
 */
#include "services/voice_commands/step_keys.h"

#include <array>

#include "platform/platform_words.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::voice_commands {
namespace {

namespace words = platform::words;

using platform::Key;

struct KeyEntry {
  VoiceCommandKey entry;
  StepKey key;
};

// The only combinations a command may store; a name outside it is refused, not guessed.
const std::array<KeyEntry, 13> kKeys = {{
    {{"return", "Return"}, {Key::Return}},
    {{"tab", "Tab"}, {Key::Tab}},
    {{"up", "Up arrow"}, {Key::UpArrow}},
    {{"down", "Down arrow"}, {Key::DownArrow}},
    {{"left", "Left arrow"}, {Key::LeftArrow}},
    {{"right", "Right arrow"}, {Key::RightArrow}},
    {{"home", "Home"}, {Key::Home}},
    {{"end", "End"}, {Key::End}},
    {{"shift+tab", "Shift+Tab"}, {Key::Tab, true}},
    {{"shift+return", "Shift+Return"}, {Key::Return, true}},
    {{"primary+b", text::joined<words::kPrimaryKey, "+B (bold)">}, {Key::B, false, true}},
    {{"primary+i", text::joined<words::kPrimaryKey, "+I (italic)">}, {Key::I, false, true}},
    {{"primary+u", text::joined<words::kPrimaryKey, "+U (underline)">}, {Key::U, false, true}},
}};

}  // namespace

// The list is copied from the table on the first call and lives until the program ends, so callers
// may keep the reference.
const std::vector<VoiceCommandKey>& voice_command_keys() {
  static const std::vector<VoiceCommandKey> keys = [] {
    std::vector<VoiceCommandKey> list;
    for (const KeyEntry& key : kKeys) list.push_back(key.entry);
    return list;
  }();
  return keys;
}

std::optional<StepKey> parse_step_key(std::string_view name) {
  const std::string wanted = text::lowercase_full(text::trim_white_space(name));
  // The comparison is exact after folding, so " Shift+Tab " matches "shift+tab"; an id added with
  // capitals would never match.
  for (const KeyEntry& key : kKeys) {
    if (key.entry.id == wanted) return key.key;
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::voice_commands
