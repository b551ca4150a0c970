// Pasting into other applications, the clipboard around it, "scratch that" and the permission
// behind it, as the pages see them.
#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "platform/desktop_services.h"
#include "platform/settings_links.h"
#include "services/dictation/system_recording.h"
#include "services/paste/app_pastes.h"
#include "services/paste/clipboard_restore.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_desk.h"
#include "services/paste/paste_targets.h"
#include "services/paste/scratch_that.h"
#include "services/ui/paste_windows.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::paste"};

// A missing text becomes JSON null and not an empty string, so the pages can tell the two apart.
// Both branches name the JSON type because the conditional needs one common type.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// For pastes with nothing to report: success answers null, and the service's error passes through
// unchanged.
CommandResult done(const paste::PasteDone& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return null_answer();
}

// The error here is a structure, of which only the message reaches the page. On success the
// outcome itself becomes the declared flag.
CommandResult pasted(const paste::PasteOutcome& outcome) {
  if (!outcome) return std::unexpected(outcome.error().message);
  return json_answer(nlohmann::json(*outcome));
}

// Builds the window handling from the same desk the paste is given, so both work with one clock
// and one set of targets.
paste::AppWindows app_windows(CommandContext& context) {
  paste::PasteDesk& desk = context.areas.paste_desk();
  return ui::paste_windows(context.shell(), desk.clock, desk, context.areas.paste(), context.areas.ui_state());
}

constexpr auto kStorePreviousApp = command("store_previous_app", Task, null);
// Finding no app is not a failure: the command answers null either way, and only the log tells the
// two cases apart.
CommandResult store_previous_app(CommandContext& context, const Args<kStorePreviousApp>&) {
  const std::optional<std::string> name =
      paste::remember_previous_app(context.areas.desktop.apps, context.areas.paste_desk().targets);
  if (name) {
    kLog.debug("Stored previous app: {}", *name);
  } else {
    kLog.info("store_previous_app: no app to paste into is known");
  }
  return null_answer();
}

constexpr auto kGetPreviousApp = command("get_previous_app", Task, nullable_text);
CommandResult get_previous_app(CommandContext& context, const Args<kGetPreviousApp>&) {
  // Reads the stored name without asking the desktop, so the answer is as old as the last time
  // that name was set.
  return json_answer(optional_text(context.areas.paste_desk().targets.previous_app_name.get()));
}

constexpr auto kGetLastPasteApp = command("get_last_paste_app", Task, nullable_text);
CommandResult get_last_paste_app(CommandContext& context, const Args<kGetLastPasteApp>&) {
  return json_answer(optional_text(context.areas.paste_desk().targets.last_paste_app.get()));
}

constexpr auto kSystemPasteTranscription =
    command("system_paste_transcription", Task, flag, required<std::string>("text"), required<bool>("autoPaste"),
            required<bool>("autoCopy"));
// A deferred body returns nothing; its answer goes through reply, once the paste service calls
// back with the outcome.
void system_paste_transcription(CommandContext& context, const Args<kSystemPasteTranscription>& args, Reply reply) {
  // Named members keep the two flags from being swapped unnoticed, which a list by position would
  // allow.
  const paste::HotkeyPasteRequest request{
      .text = args.get<"text">(),
      .auto_paste = args.get<"autoPaste">(),
      .auto_copy = args.get<"autoCopy">(),
  };
  // The callback holds its own copy of reply, because the parameter is gone once this function
  // returns and the outcome may arrive later.
  paste::system_paste_transcription(context.areas.paste_desk(), context.runtime, request,
                                    [reply](const paste::PasteOutcome& outcome) { reply(pasted(outcome)); });
}

constexpr auto kCopyTextPrivate = command("copy_text_private", Task, null, required<std::string>("text"));
CommandResult copy_text_private(CommandContext& context, const Args<kCopyTextPrivate>& args) {
  const auto text = args.get<"text">();
  // A refusal is only a false here, so the user gets one fixed sentence without a cause.
  if (!paste::set_clipboard(context.areas.paste_desk().clipboard, text, true)) {
    return std::unexpected(std::string("Could not copy to the clipboard."));
  }
  return null_answer();
}

constexpr auto kClipboardSnapshotSave = command("clipboard_snapshot_save", Task, flag);
CommandResult clipboard_snapshot_save(CommandContext& context, const Args<kClipboardSnapshotSave>&) {
  // A false result is a normal answer to the page, not a command error. Saving and restoring are
  // separate commands that both go through the desk's clipboard access, so the page has to call
  // them in that order.
  return json_answer(nlohmann::json(paste::clipboard_snapshot_save(context.areas.paste_desk().clipboard_access())));
}

constexpr auto kClipboardSnapshotRestore = command("clipboard_snapshot_restore", Task, flag);
CommandResult clipboard_snapshot_restore(CommandContext& context, const Args<kClipboardSnapshotRestore>&) {
  return json_answer(nlohmann::json(paste::restore_in_app_clipboard(context.areas.paste_desk().clipboard_access())));
}

// The text may be left out here, while paste_text_to_app requires it; the body adds no default of
// its own.
constexpr auto kPasteToPreviousApp = command("paste_to_previous_app", Task, null, optional<std::string>("text"));
// The whole main-window paste holds the paste lock, so it runs on the blocking pool.
void paste_to_previous_app(CommandContext& context, const Args<kPasteToPreviousApp>& args, Reply reply) {
  // Read once, before the paste is started: a system recording that begins or ends later does not
  // change what this paste was told.
  const bool system_recording = dictation::system_recording_running(context.areas.dictation());
  paste::paste_to_previous_app(context.areas.paste_desk(), context.runtime, args.get<"text">(), system_recording,
                               app_windows(context),
                               [reply](const paste::PasteDone& outcome) { reply(done(outcome)); });
}

constexpr auto kPasteTextToApp = command("paste_text_to_app", Task, null, required<std::string>("text"));
// Works like paste_to_previous_app with the same windows and reply handling, but is not told
// whether a system recording runs.
void paste_text_to_app(CommandContext& context, const Args<kPasteTextToApp>& args, Reply reply) {
  paste::paste_text_to_app(context.areas.paste_desk(), context.runtime, args.get<"text">(), app_windows(context),
                           [reply](const paste::PasteDone& outcome) { reply(done(outcome)); });
}

// A result with removed false still counts as success and carries its message; only a failed call
// becomes an error. The keys have to match kScratchOutcome, and the ordered JSON type keeps them
// in the order written.
CommandResult scratched(const paste::ScratchDone& result) {
  if (!result) return std::unexpected(result.error());
  nlohmann::ordered_json answer;
  answer["removed"] = result->removed;
  answer["message"] = result->message;
  return json_answer(answer);
}

// Declared here and not among the shared records because only this command answers with it in this
// family.
constexpr Field kScratchOutcome[] = {{"removed", flag}, {"message", text}};
constexpr auto kScratchLastDictation =
    command("scratch_last_dictation", Task, record("ScratchOutcome", kScratchOutcome));
void scratch_last_dictation(CommandContext& context, const Args<kScratchLastDictation>&, Reply reply) {
  paste::scratch_last_dictation(context.areas.paste_desk(), context.runtime,
                                [reply](const paste::ScratchDone& result) { reply(scratched(result)); });
}

constexpr auto kCheckAccessibilityPermission = command("check_accessibility_permission", Task, flag);
CommandResult check_accessibility_permission(CommandContext& context, const Args<kCheckAccessibilityPermission>&) {
  // Asked anew on each call and not remembered here, so a grant given in the meantime can show up
  // the next time the page asks.
  return json_answer(nlohmann::json(context.areas.paste_desk().accessibility.can_reach_other_programs()));
}

constexpr auto kOpenAccessibilitySettings = command("open_accessibility_settings", Task, null);
constexpr auto kOpenMicSettings = command("open_mic_settings", Task, null);

// One body serves both settings commands. The pane is fixed at compile time, and the declaration
// is a parameter because each command has its own Args type; every instantiation is then an
// ordinary body the registry can take.
template <platform::SettingsPane Pane, const auto& Decl>
CommandResult open_settings(CommandContext& context, const Args<Decl>&) {
  // The result is kept for the length of the if, so its error can be passed on when the pane did
  // not open.
  if (const auto opened = context.areas.desktop.settings_links.open(Pane); !opened) {
    return std::unexpected(opened.error());
  }
  return null_answer();
}

// No Linux desktop has an input monitoring setting or a grant to give: where the keyboard can be
// watched (X11) no permission is asked. The command stays for the pages, and says so.
constexpr auto kOpenInputMonitoringSettings = command("open_input_monitoring_settings", Task, null);
// Answers with an error every time and touches neither the context nor the desktop.
CommandResult no_input_monitoring_setting(CommandContext&, const Args<kOpenInputMonitoringSettings>&) {
  return std::unexpected(
      std::string("This desktop has no input monitoring setting: Ferrowhistle needs no permission for it here."));
}

}  // namespace

// The way of registering follows the body's form: those that return a CommandResult use add, and
// the four that take a Reply use add_deferred.
void register_paste_commands(CommandRegistry& registry) {
  registry.add<kStorePreviousApp>(store_previous_app);
  registry.add<kGetPreviousApp>(get_previous_app);
  registry.add<kGetLastPasteApp>(get_last_paste_app);
  registry.add_deferred<kSystemPasteTranscription>(system_paste_transcription);
  registry.add<kCopyTextPrivate>(copy_text_private);
  registry.add<kClipboardSnapshotSave>(clipboard_snapshot_save);
  registry.add<kClipboardSnapshotRestore>(clipboard_snapshot_restore);
  registry.add_deferred<kPasteToPreviousApp>(paste_to_previous_app);
  registry.add_deferred<kPasteTextToApp>(paste_text_to_app);
  registry.add_deferred<kScratchLastDictation>(scratch_last_dictation);
  registry.add<kCheckAccessibilityPermission>(check_accessibility_permission);
  // The declaration is named twice and has to be the same in both places, since the body's Args
  // type is made from it.
  registry.add<kOpenAccessibilitySettings>(
      open_settings<platform::SettingsPane::Accessibility, kOpenAccessibilitySettings>);
  registry.add<kOpenMicSettings>(open_settings<platform::SettingsPane::Microphone, kOpenMicSettings>);
  registry.add<kOpenInputMonitoringSettings>(no_input_monitoring_setting);
}

}  // namespace ferrowhistle::commands
