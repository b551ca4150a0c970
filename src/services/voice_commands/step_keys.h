#pragma once
// The keys a key step of a voice command may press, by the names the step editor stores.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/synthetic_keys.h"

namespace ferrowhistle::voice_commands {

// One key with its modifiers; primary is the desktop's shortcut modifier.
struct StepKey {
  platform::Key key;
  bool shift = false;
  bool primary = false;

  friend bool operator==(const StepKey&, const StepKey&) = default;
};

// One entry of the editor's list: the stored name and what the editor shows.
struct VoiceCommandKey {
  std::string_view id;
  std::string_view label;

  friend bool operator==(const VoiceCommandKey&, const VoiceCommandKey&) = default;
};

// The thirteen names in the editor's order.
const std::vector<VoiceCommandKey>& voice_command_keys();

// The key a name stands for, after trimming and lower-casing; none for any name off the list.
std::optional<StepKey> parse_step_key(std::string_view name);

}  // namespace ferrowhistle::voice_commands
