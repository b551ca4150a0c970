// Settings that the pages mirror into the core.
#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/custom_shortcuts.h"
#include "platform/desktop.h"
#include "platform/display_session.h"
#include "platform/global_shortcuts.h"
#include "platform/process.h"
#include "platform/shortcut_command_line.h"
#include "platform/synthetic_keys.h"
#include "services/app_state/app_state.h"
#include "services/database/database_error.h"
#include "services/dictation/auto_paste.h"
#include "services/dictation/legal_citations_setting.h"
#include "services/dictation/stored_switches.h"
#include "services/engine_init/engine_settings.h"
#include "services/shortcuts/hotkey_markers.h"
#include "services/shortcuts/kept_shortcut.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/shortcuts/shortcut.h"
#include "services/ui/startup_prompt.h"

#include <string_view>

#include <unistd.h>

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::core"};

constexpr auto kSetIdleUnloadEnabled = command("set_idle_unload_enabled", Inline, null, required<bool>("enabled"));
CommandResult set_idle_unload_enabled(CommandContext& context, const Args<kSetIdleUnloadEnabled>& args) {
  const bool enabled = args.get<"enabled">();
  engine_init::set_idle_unload_enabled(context.areas.engine_life(), enabled, context.runtime.clock());
  kLog.info("idle-unload setting updated: {}", enabled ? "enabled" : "disabled");
  return null_answer();
}

constexpr auto kSetLegalCitationsEnabled =
    command("set_legal_citations_enabled", Inline, null, required<bool>("enabled"));
CommandResult set_legal_citations_enabled(CommandContext& context, const Args<kSetLegalCitationsEnabled>& args) {
  const bool enabled = args.get<"enabled">();
  context.areas.legal_citations().set(enabled);
  kLog.info("legal citation formatting: {}", enabled ? "on" : "off");
  return null_answer();
}

constexpr auto kSetAutoPasteEnabled = command("set_auto_paste_enabled", Inline, null, required<bool>("enabled"));
CommandResult set_auto_paste_enabled(CommandContext& context, const Args<kSetAutoPasteEnabled>& args) {
  context.areas.auto_paste().set(args.get<"enabled">());
  return null_answer();
}

// A switch as the core holds it, for a page that has just loaded. Null when the user never chose:
// the page then hands over the switch it kept itself before the core kept one. Before the library
// has been read the choice is not known yet, and the page asks again once it opens.
CommandResult switch_answer(const dictation::SwitchState& state) {
  switch (state.known) {
    case dictation::SwitchKnown::NotYetRead:
      return std::unexpected(std::string(database::kNotInitialized));
    case dictation::SwitchKnown::NeverChosen:
      return json_answer(nlohmann::json(nullptr));
    case dictation::SwitchKnown::Chosen:
      break;
  }
  return json_answer(nlohmann::json(state.on));
}

constexpr auto kGetAutoPasteEnabled = command("get_auto_paste_enabled", Inline, nullable(flag));
CommandResult get_auto_paste_enabled(CommandContext& context, const Args<kGetAutoPasteEnabled>&) {
  return switch_answer(context.areas.auto_paste().state());
}

constexpr auto kGetLegalCitationsEnabled = command("get_legal_citations_enabled", Inline, nullable(flag));
CommandResult get_legal_citations_enabled(CommandContext& context, const Args<kGetLegalCitationsEnabled>&) {
  return switch_answer(context.areas.legal_citations().state());
}

constexpr auto kCheckStartupAccessibility =
    command("check_startup_accessibility", Inline, flag, required<bool>("onboardingComplete"));
CommandResult check_startup_accessibility(CommandContext& context, const Args<kCheckStartupAccessibility>& args) {
  const bool trusted = context.areas.startup_prompt().check_accessibility(context.areas.desktop.accessibility,
                                                                          args.get<"onboardingComplete">());
  return json_answer(nlohmann::json(trusted));
}

constexpr auto kRestartAfterUpdate = command("restart_after_update", Inline, null);
// The update is installed either way: starting the program by hand finishes it.
constexpr std::string_view kStartYourself =
    "Ferrowhistle could not start itself again; quit it and start it yourself to finish the update.";
// On this desktop there is no application bundle: the running executable is started again with
// the same arguments, and a failure is reported instead of quitting.
CommandResult restart_after_update(CommandContext& context, const Args<kRestartAfterUpdate>&) {
  const platform::ProgramLauncher& launcher = context.areas.desktop.launcher;
  const auto executable = launcher.current_executable();
  if (!executable) {
    kLog.warn("Update restart: the running program cannot be found: {}", executable.error());
    return std::unexpected(std::string(kStartYourself));
  }
  kLog.info("Update restart: launching {} and exiting without C++ finalizers", executable->string());
  if (const auto launched = launcher.relaunch(*executable); !launched) {
    kLog.warn("Update restart: {} did not start: {}", executable->string(), launched.error());
    return std::unexpected(std::string(kStartYourself));
  }
  ::_exit(0);
}

constexpr auto kTakeStartNotices = command("take_start_notices", Inline, text_list);
// What the start has to tell the user (an update undone), once: the main page shows it when its
// window is first seen.
CommandResult take_start_notices(CommandContext& context, const Args<kTakeStartNotices>&) {
  std::vector<std::string> notices;
  notices.swap(*context.state.start_notices->lock());
  return json_answer(nlohmann::json(notices));
}

constexpr auto kChangeGlobalShortcut =
    command("change_global_shortcut", Task, null, required<std::string>("shortcutStr"));
CommandResult change_global_shortcut(CommandContext& context, const Args<kChangeGlobalShortcut>& args) {
  const auto text = args.get<"shortcutStr">();
  if (auto changed = context.areas.kept_shortcut().change_and_keep(text); !changed) {
    return std::unexpected(changed.error());
  }
  return null_answer();
}

// The recording shortcut as the core has it, for a page that has just loaded. Null when the user
// never chose one: the page then hands over the shortcut it kept itself before the core kept one.
// A task: it reads the library.
constexpr auto kGetRecordingShortcut = command("get_recording_shortcut", Task, nullable(text));
CommandResult get_recording_shortcut(CommandContext& context, const Args<kGetRecordingShortcut>&) {
  auto open = context.state.db->lock();
  if (!*open) return std::unexpected(std::string(database::kNotInitialized));
  auto chosen = context.areas.kept_shortcut().chosen(**open);
  if (!chosen) return std::unexpected(chosen.error());
  return json_answer(*chosen ? nlohmann::json(**chosen) : nlohmann::json(nullptr));
}

constexpr auto kGetHotkeyConflicts = command("get_hotkey_conflicts", Inline, text_list);
// The scan reads files that any edition (or anyone able to write the shared folder) put there, so
// it runs on the blocking pool: the thread delivering page calls never waits on the disk.
void get_hotkey_conflicts(CommandContext& context, const Args<kGetHotkeyConflicts>&, Reply reply) {
  std::string shortcut = context.areas.recording_shortcut().text();
  context.runtime.spawn_blocking([shortcut = std::move(shortcut), reply = std::move(reply)] {
    const auto folder = hotkeys::hotkey_markers_dir();
    if (!folder) {
      reply(json_answer(nlohmann::json::array()));
      return;
    }
    const auto products = hotkeys::find_hotkey_conflicts(*folder, shortcut, hotkeys::system_conflict_probe());
    reply(json_answer(nlohmann::json(products)));
  });
}

constexpr std::string_view kSessionKinds[] = {"wayland", "x11", "none"};
// The command lines to bind in the desktop's keyboard settings (none: the program's path is unknown).
constexpr Field kShortcutCommands[] = {{"toggle_recording", text}, {"quick_recall", text}};
constexpr Type shortcut_commands = record("ShortcutCommands", kShortcutCommands);
constexpr Type no_or_shortcut_commands = nullable(shortcut_commands);
// The triggers the desktop assigned (empty: none yet), where the desktop's portal runs the shortcuts.
constexpr Field kAssignedShortcuts[] = {{"toggle_recording", text}, {"quick_recall", text}};
constexpr Type assigned_shortcuts = record("AssignedShortcuts", kAssignedShortcuts);
constexpr Type no_or_assigned_shortcuts = nullable(assigned_shortcuts);
// What makes the dictation shortcut fire: the program's own chord, the desktop's shortcut portal,
// the desktop's shortcut settings the program registered it in, or a command the user binds.
constexpr std::string_view kShortcutRoutes[] = {"chord", "desktop_portal", "desktop_settings", "command"};
constexpr Field kDesktopSession[] = {{"session", one_of(kSessionKinds)},    {"shortcut_route", one_of(kShortcutRoutes)},
                                     {"commands", no_or_shortcut_commands}, {"assigned", no_or_assigned_shortcuts},
                                     {"keys_reach_every_app", flag},        {"can_add_shortcuts", flag}};
constexpr Type desktop_session = record("DesktopSession", kDesktopSession);

constexpr auto kGetDesktopSession = command("get_desktop_session", Inline, desktop_session);
CommandResult get_desktop_session(CommandContext& context, const Args<kGetDesktopSession>&) {
  nlohmann::ordered_json answer;
  const platform::Desktop& desktop = context.areas.desktop;
  const auto session = desktop.session;
  answer["session"] = platform::session_key(session);
  const auto runner = desktop.shortcuts.runner();
  // On a Wayland session a chord the program grabs reaches it only from X11 windows.
  answer["shortcut_route"] = runner == platform::ShortcutRunner::DesktopPortal     ? "desktop_portal"
                             : runner == platform::ShortcutRunner::DesktopSettings ? "desktop_settings"
                             : runner == platform::ShortcutRunner::Program && session == platform::DisplaySession::X11
                                 ? "chord"
                                 : "command";
  answer["commands"] = nullptr;
  answer["assigned"] = nullptr;
  answer["keys_reach_every_app"] = session == platform::DisplaySession::X11;
  const auto program = desktop.launcher.current_executable();
  answer["can_add_shortcuts"] = desktop.offers_custom_shortcuts && program.has_value();
  const auto recording = desktop.shortcuts.assigned_trigger(*shortcuts::parse_shortcut(kDefaultRecordingShortcut));
  const auto recall = desktop.shortcuts.assigned_trigger(*shortcuts::parse_shortcut(kQuickRecallShortcut));
  if (recording && recall) answer["assigned"] = {{"toggle_recording", *recording}, {"quick_recall", *recall}};
  // The compositor's virtual keyboard types into every program; the portal's once the user allowed it.
  if (desktop.keys_reach_wayland || desktop.keys.reaches_wayland_windows()) {
    answer["keys_reach_every_app"] = true;
  }
  if (program) {
    answer["commands"] = {
        {"toggle_recording", platform::shortcut_command_line(*program, platform::kToggleRecordingArgument)},
        {"quick_recall", platform::shortcut_command_line(*program, platform::kQuickRecallArgument)}};
  }
  return json_answer(answer);
}

// Adds the two command lines to the desktop's custom shortcuts, once the user agreed; answers what
// was added, in words.
constexpr auto kAddDesktopShortcuts = command("add_desktop_shortcuts", Task, text);
CommandResult add_desktop_shortcuts(CommandContext& context, const Args<kAddDesktopShortcuts>&) {
  platform::Desktop& desktop = context.areas.desktop;
  const auto program = desktop.launcher.current_executable();
  if (!program || !desktop.offers_custom_shortcuts) {
    return std::unexpected(std::string("Your desktop has no custom shortcut settings Ferrowhistle can add to."));
  }
  const auto added = desktop.custom_shortcuts.add(
      platform::program_custom_shortcuts(platform::shortcut_command_line(*program, platform::kToggleRecordingArgument),
                                         platform::shortcut_command_line(*program, platform::kQuickRecallArgument)));
  if (!added) return std::unexpected(added.error());
  return json_answer(nlohmann::json(platform::added_shortcuts_sentence(*added)));
}

}  // namespace

void register_core_commands(CommandRegistry& registry) {
  registry.add<kSetIdleUnloadEnabled>(set_idle_unload_enabled);
  registry.add<kSetLegalCitationsEnabled>(set_legal_citations_enabled);
  registry.add<kSetAutoPasteEnabled>(set_auto_paste_enabled);
  registry.add<kGetAutoPasteEnabled>(get_auto_paste_enabled);
  registry.add<kGetLegalCitationsEnabled>(get_legal_citations_enabled);
  registry.add_deferred<kGetHotkeyConflicts>(get_hotkey_conflicts);
  registry.add<kCheckStartupAccessibility>(check_startup_accessibility);
  registry.add<kRestartAfterUpdate>(restart_after_update);
  registry.add<kTakeStartNotices>(take_start_notices);
  registry.add<kChangeGlobalShortcut>(change_global_shortcut);
  registry.add<kGetRecordingShortcut>(get_recording_shortcut);
  registry.add<kGetDesktopSession>(get_desktop_session);
  registry.add<kAddDesktopShortcuts>(add_desktop_shortcuts);
}

}  // namespace ferrowhistle::commands
