#pragma once
// Carrying out a voice command in the application that receives dictation: its steps become a
// plan (placeholders filled, shortcut steps replaced by their text, keys parsed, limits applied),
// the target is chosen like a dictation paste's and brought to the front, and the plan runs there
// under the paste lock: texts through the clipboard and the paste keystroke, keys as synthetic
// presses, waits as pauses. The user's clipboard comes back through the numbered-paste record.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/expander/placeholders.h"
#include "services/paste/clipboard_restore.h"
#include "services/paste/key_strokes.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_targets.h"
#include "services/voice_commands/step_keys.h"

namespace ferrowhistle::voice_commands {

struct PlanText {
  std::string text;  // never empty
  bool operator==(const PlanText&) const = default;
};
struct PlanKey {
  StepKey key;
  std::uint32_t times = 1;  // 1 to 10
  bool operator==(const PlanKey&) const = default;
};
struct PlanWait {
  std::chrono::milliseconds duration{0};  // at most 3 s
  bool operator==(const PlanWait&) const = default;
};
using CommandPlanStep = std::variant<PlanText, PlanKey, PlanWait>;

struct VoiceCommandRunResult {
  bool ran = false;
  std::string message;
  bool operator==(const VoiceCommandRunResult&) const = default;
};
void to_json(nlohmann::ordered_json& json, const VoiceCommandRunResult& result);

// The plan, or the sentence that refuses it. Shortcut steps name their shortcut by its exact
// trigger.
std::expected<std::vector<CommandPlanStep>, std::string> build_command_plan(
    const std::vector<database::VoiceCommandStep>& steps, const std::vector<database::ExpanderSnippet>& snippets,
    const expander::PlaceholderSources& sources);

// One press: down, 20 ms, up.
void press_key(paste::Keyboard keyboard, const StepKey& key);

// The blocking part, under the paste lock; the stop message when it did not run to the end.
// `ticket` is the numbered paste of the first text, when the plan has one.
std::optional<std::string> run_command_steps(paste::PasteDesk& desk, const paste::TargetApp& target,
                                             const std::vector<CommandPlanStep>& plan,
                                             const std::optional<paste::PasteTicket>& ticket);

// What the part under the paste lock carries out.
struct VoiceCommandJob {
  paste::TargetApp target;
  std::vector<CommandPlanStep> plan;
  std::string phrase;
};
using VoiceCommandOutcome = std::expected<VoiceCommandRunResult, std::string>;

// Everything before the paste lock: an outcome, or the job.
std::variant<VoiceCommandOutcome, VoiceCommandJob> begin_voice_command(const DatabaseSlot& database_slot,
                                                                       paste::PasteDesk& desk, std::string_view id,
                                                                       bool auto_paste);
// Under the paste lock, on a thread that may block.
VoiceCommandOutcome finish_voice_command(paste::PasteDesk& desk, const VoiceCommandJob& job);

}  // namespace ferrowhistle::voice_commands
