/*
 * Runs a stored command in another program, in two phases. begin_voice_command reads the command,
 * turns its steps into a plan and picks the target, and answers with either a final outcome or a
 * job. finish_voice_command takes that job, puts the first text on the clipboard and lets
 * run_command_steps press the keys and paste the texts. A paste ticket ties those texts to the
 * user's saved clipboard, so that it can be put back afterwards.
 */
#include "services/voice_commands/runner.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/paste/held_modifiers.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_common.h"

namespace ferrowhistle::voice_commands {
namespace {

using namespace std::chrono_literals;
using paste::TargetApp;

constexpr log::Logger kLog{"ferrowhistle::services::voice_commands"};

constexpr std::uint32_t kMaxTimes = 10;
constexpr std::chrono::milliseconds kMaxWait{3000};
// The least time from one paste keystroke to the clipboard write for the next text.
constexpr std::chrono::milliseconds kBetweenTexts{1000};

constexpr std::string_view kDeletedOrOff = "That voice command was deleted or switched off.";
constexpr std::string_view kKeyNotAllowed = "This command presses a key that is not allowed.";
constexpr std::string_view kAutoPasteOff = "Voice commands run only with Auto-paste on.";
constexpr std::string_view kNoTarget = "No app to run the command in. Click into a text field, then try again.";
constexpr std::string_view kOtherAppInFront = "Stopped: another app came to the front.";
constexpr std::string_view kClipboardChanged = "Stopped: the clipboard changed while the command ran.";

// A refusal is a normal result with ran false. The error side of the outcome is left for failures
// such as a database that cannot be read.
VoiceCommandOutcome refused(std::string_view message) { return VoiceCommandRunResult{false, std::string(message)}; }

// What one run needs at each step. It holds references, so the desk and the target must outlive
// it.
struct Steps {
  paste::PasteDesk& desk;
  const TargetApp& target;
  bool acted = false;  // a key was pressed or a text pasted

  // Also false when no frontmost program can be named, so the run stops instead of typing blindly.
  bool target_in_front() {
    const auto front = paste::frontmost_app(desk.apps);
    return front && front->pid == target.pid;
  }
  // "scratch that" must not act on the dictation before this run's first key or paste.
  void before_acting() {
    if (acted) return;
    acted = true;
    paste::forget_last_dictation(desk.dictation);
  }
};

}  // namespace

void to_json(nlohmann::ordered_json& json, const VoiceCommandRunResult& result) {
  json = nlohmann::ordered_json{{"ran", result.ran}, {"message", result.message}};
}

// The whole plan is made before anything is pressed: a missing shortcut in the last step stops the
// command before its first step has acted.
std::expected<std::vector<CommandPlanStep>, std::string> build_command_plan(
    const std::vector<database::VoiceCommandStep>& steps, const std::vector<database::ExpanderSnippet>& snippets,
    const expander::PlaceholderSources& sources) {
  std::vector<CommandPlanStep> plan;
  for (const auto& step : steps) {
    if (const auto* text = std::get_if<database::TextStep>(&step)) {
      plan.emplace_back(PlanText{expander::expand_placeholders(text->text, sources)});
    } else if (const auto* key = std::get_if<database::KeyStep>(&step)) {
      const auto parsed = parse_step_key(key->key);
      if (!parsed) return std::unexpected(std::string(kKeyNotAllowed));
      // A stored count outside the range is brought into it: 0 becomes 1 and 25 becomes 10.
      plan.emplace_back(PlanKey{*parsed, std::clamp<std::uint32_t>(key->times, 1, kMaxTimes)});
    } else if (const auto* wait = std::get_if<database::WaitStep>(&step)) {
      // Longer waits are cut to three seconds; a shorter one, even zero, is kept.
      plan.emplace_back(PlanWait{std::min(std::chrono::milliseconds(wait->ms), kMaxWait)});
    } else {
      const auto& trigger = std::get<database::ShortcutStep>(step).trigger;
      const auto found = std::ranges::find(snippets, trigger, &database::ExpanderSnippet::trigger);
      if (found == snippets.end()) {
        return std::unexpected(fmt::format(
            "The text shortcut {} no longer exists. Edit the command in Settings, Voice Commands.", trigger));
      }
      if (!found->enabled) {
        return std::unexpected(
            fmt::format("The text shortcut {} is switched off, so the command did not run.", trigger));
      }
      plan.emplace_back(PlanText{expander::expand_placeholders(found->expansion, sources)});
    }
  }
  // A text can be empty once its placeholders are filled. It is dropped so that the first PlanText
  // left in the plan is one worth writing to the clipboard, and no paste is sent for nothing.
  std::erase_if(plan, [](const CommandPlanStep& entry) {
    const auto* text = std::get_if<PlanText>(&entry);
    return text != nullptr && text->text.empty();
  });
  return plan;
}

void press_key(paste::Keyboard keyboard, const StepKey& key) {
  keyboard.keys.press(key.key, platform::KeyModifiers{.command = key.primary, .shift = key.shift});
}

// Returns nothing when all the steps ran, otherwise the sentence that says why it stopped. If the
// plan holds a text, `ticket` must be set and the first text must already be on the clipboard,
// because the text branch reads the ticket without testing it.
std::optional<std::string> run_command_steps(paste::PasteDesk& desk, const TargetApp& target,
                                             const std::vector<CommandPlanStep>& plan,
                                             const std::optional<paste::PasteTicket>& ticket) {
  const auto access = desk.clipboard_access();
  if (!paste::activate_target(desk.apps, target, desk.clock, desk.bound(paste::kActivationWait))) {
    // Nothing has been pasted yet, so no program still needs the text and the clipboard can go
    // back without the delay used at the end.
    if (ticket) paste::restore_clipboard_after_paste(access, ticket->number, ticket->count_after_write);
    return fmt::format("Could not switch back to {}, so the command did not run.", target.name);
  }
  desk.clock.sleep_for(120ms);
  // A modifier the user holds would join every key the command presses.
  if (const auto held = paste::modifiers_held_past(desk.keyboard(), paste::kModifierLetGo)) {
    if (ticket) paste::restore_clipboard_after_paste(access, ticket->number, ticket->count_after_write);
    return fmt::format("The command did not run: {} held down.", paste::held_keys_were(*held));
  }

  Steps steps{desk, target};
  std::optional<std::string> stopped;
  // The clipboard's change count after this run's latest own write, which the restore at the end
  // is given. The -1 is not read, since without a ticket there is no restore.
  std::int64_t last_count = ticket ? ticket->count_after_write : -1;
  std::optional<std::chrono::steady_clock::time_point> last_paste;
  bool first_text = true;
  for (const auto& entry : plan) {
    // A wait touches no program, so it needs no check of what is in front; the next key or text
    // makes that check.
    if (const auto* wait = std::get_if<PlanWait>(&entry)) {
      if (wait->duration > 0ms) desk.clock.sleep_for(wait->duration);
      continue;
    }
    if (!steps.target_in_front()) {
      stopped = std::string(kOtherAppInFront);
      break;
    }
    if (const auto* key = std::get_if<PlanKey>(&entry)) {
      for (std::uint32_t i = 0; i < key->times && !stopped; ++i) {
        // The first press relies on the check above. The later ones look again, because the front
        // program can change during the pause after each press.
        if (i > 0 && !steps.target_in_front()) {
          stopped = std::string(kOtherAppInFront);
          break;
        }
        steps.before_acting();
        press_key(desk.keyboard(), key->key);
        desk.clock.sleep_for(40ms);
      }
      // The inner break leaves only the loop over presses; this one ends the plan.
      if (stopped) break;
      continue;
    }
    const auto& text = std::get<PlanText>(entry).text;
    // finish_voice_command has already written the first text, so only a foreign change since then
    // is looked for: with 41 after the write and 42 now, the run stops. A negative count on either
    // side skips the comparison.
    if (first_text) {
      first_text = false;
      const std::int64_t now = desk.clipboard.change_count();
      if (ticket->count_after_write >= 0 && now >= 0 && now != ticket->count_after_write) {
        stopped = std::string(kClipboardChanged);
        break;
      }
    } else {
      if (last_paste) {
        const auto since = desk.clock.steady_now() - *last_paste;
        // If the last paste was 300 ms ago, this sleeps the remaining 700 ms.
        if (since < kBetweenTexts) desk.clock.sleep_for(kBetweenTexts - since);
      }
      bool written = false;
      {
        // The restore state stays locked from the checks through the write to the new count, so
        // other code that takes this lock cannot come in between. The block ends before the sleep
        // below, which therefore does not hold the lock.
        auto restore = desk.clipboard_state.restore.lock();
        if (restore->latest_paste == ticket->number && restore->armed &&
            paste::counts_match(restore->count_after_write, desk.clipboard.change_count()) &&
            paste::set_clipboard(desk.clipboard, text, true)) {
          // Without the new count, the next text would take this run's own write for someone
          // else's change and stop.
          restore->count_after_write = desk.clipboard.change_count();
          last_count = restore->count_after_write;
          written = true;
        }
      }
      if (!written) {
        stopped = std::string(kClipboardChanged);
        break;
      }
      desk.clock.sleep_for(30ms);
    }
    // Checked again because the pauses above can last about a second, long enough for another
    // program to come forward.
    if (!steps.target_in_front()) {
      stopped = std::string(kOtherAppInFront);
      break;
    }
    steps.before_acting();
    // Taken before the keystroke, so that what the field and the clipboard show afterwards can be
    // compared with their state before it.
    const paste::ArrivalWitness witness{target.pid, paste::focused_field_fingerprint(desk.fields, target.pid),
                                        desk.clipboard.text_handovers()};
    paste::send_paste_keystroke(desk.keyboard());
    last_paste = desk.clock.steady_now();
    // A busy program reads the clipboard late: the next text must not replace this one before it
    // was read, nor a key land before it, nor the user's clipboard come back in its place.
    if (paste::wait_for_arrival(desk.fields, desk.clipboard, desk.clock, witness, desk.bound(paste::kQuietArrival)) ==
        paste::Arrival::NotArrived) {
      kLog.warn("voice command: the text did not arrive in {}; left on the clipboard", target.name);
      // The text stays on the clipboard for the user, so the pending restore is called off.
      // Returning here also passes by the delayed restore below and leaves out the remaining
      // steps.
      paste::cancel_clipboard_restore(access, ticket->number);
      return paste::not_arrived_message(target.name);
    }
    desk.clock.sleep_for(80ms);
  }
  // Reached after a full run and after a break alike, so a command stopped half-way also gives the
  // clipboard back.
  if (ticket) paste::delayed_paste_restore(access, ticket->number, last_count);
  return stopped;
}

std::variant<VoiceCommandOutcome, VoiceCommandJob> begin_voice_command(const DatabaseSlot& database_slot,
                                                                       paste::PasteDesk& desk, std::string_view id,
                                                                       bool auto_paste) {
  // Declared outside the block so that they outlive the lock, which is released before the plan is
  // built.
  database::VoiceCommand command;
  std::vector<database::ExpanderSnippet> snippets;
  {
    auto db = database_slot->lock();
    if (!*db) return VoiceCommandOutcome(std::unexpected(std::string(database::kNotInitialized)));
    auto commands = database::read_voice_command_rows(**db);
    if (!commands) {
      return VoiceCommandOutcome(
          std::unexpected(fmt::format("Could not read voice commands: {}", commands.error().display())));
    }
    // Looked up again by id, since the command may have been deleted or switched off after the
    // take was matched.
    const auto found =
        std::ranges::find_if(*commands, [&](const database::VoiceCommand& c) { return c.id == id && c.enabled; });
    if (found == commands->end()) return refused(kDeletedOrOff);
    command = std::move(*found);
    auto listed = database::list_expander_snippets(**db);
    if (!listed) {
      return VoiceCommandOutcome(
          std::unexpected(fmt::format("Could not read text shortcuts: {}", listed.error().display())));
    }
    snippets = std::move(*listed);
  }
  // Placeholders are filled here, with no lock held: "%clipboard%" may wait for the clipboard.
  auto plan = build_command_plan(command.steps, snippets, {.clipboard = &desk.clipboard});
  if (!plan) return refused(plan.error());
  if (!auto_paste) {
    // The remembered programs belong to this dictation; they are cleared so that a later one does
    // not act on them.
    paste::set_previous_app(std::nullopt, desk.targets);
    desk.targets.stop_target.set(paste::NotSeen{});
    return refused(kAutoPasteOff);
  }
  if (!desk.accessibility.can_reach_other_programs()) {
    return VoiceCommandOutcome(std::unexpected(std::string(paste::kAccessibilityRequired)));
  }
  const auto start = paste::stored_previous_app(desk.targets);
  paste::StopTarget stop = paste::NotSeen{};
  // One swap under the lock takes the stored target and leaves NotSeen behind, so it is used for
  // one run only.
  std::swap(stop, *desk.targets.stop_target.lock());
  const auto last = desk.targets.last_external_app.get();
  const auto choice = paste::choose_paste_target(start, stop, last);
  // Cleared before the test for a target, so a refused run leaves no old program behind either.
  paste::set_previous_app(std::nullopt, desk.targets);
  if (!choice.target) return refused(kNoTarget);
  kLog.info("voice command: {} steps into {} ({})", command.steps.size(), choice.target->name, choice.reason);
  desk.targets.last_paste_app.set(choice.target->name);
  return VoiceCommandJob{*choice.target, std::move(*plan), command.phrase};
}

VoiceCommandOutcome finish_voice_command(paste::PasteDesk& desk, const VoiceCommandJob& job) {
  std::optional<paste::PasteTicket> ticket;
  // A command of keys and waits alone gets no ticket, and the clipboard is not touched.
  const auto first = std::ranges::find_if(
      job.plan, [](const CommandPlanStep& entry) { return std::holds_alternative<PlanText>(entry); });
  if (first != job.plan.end()) {
    ticket = paste::save_clipboard_and_write(desk.clipboard_access(), std::get<PlanText>(*first).text);
    if (!ticket->ok) return std::unexpected(std::string(paste::kClipboardRefused));
  }
  std::optional<std::string> stopped;
  // An exception derived from std::exception becomes the outcome's error instead of leaving this
  // function.
  try {
    stopped = run_command_steps(desk, job.target, job.plan, ticket);
  } catch (const std::exception& failure) {
    return std::unexpected(fmt::format("Voice command failed: {}", failure.what()));
  }
  if (stopped) return refused(*stopped);
  return VoiceCommandRunResult{true, fmt::format("Ran \"{}\"", job.phrase)};
}

}  // namespace ferrowhistle::voice_commands
