// The windows, the overlay pill and the tray menu as the pages drive them.
#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "services/app_state/app_state.h"
#include "services/dictation/auto_paste.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/app_icon_urls.h"
#include "services/ui/main_window.h"
#include "services/ui/overlay.h"
#include "services/ui/ui_state.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// Carries a service's outcome over to the page: its error text becomes the command's error, and
// success, which has no value, becomes the null that these commands declare as their answer.
CommandResult answer_of(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return null_answer();
}

constexpr auto kToggleWindow = command("toggle_window", Task, null);
CommandResult toggle_window(CommandContext& context, const Args<kToggleWindow>&) {
  return answer_of(ui::toggle_window(context.shell(), context.areas.desktop.apps, context.areas.paste()));
}

constexpr auto kHideWindow = command("hide_window", Task, null);
CommandResult hide_window(CommandContext& context, const Args<kHideWindow>&) {
  return answer_of(ui::hide_main_window(context.shell()));
}

constexpr auto kEnsureBackendReady = command("ensure_backend_ready", Task, null);
CommandResult ensure_backend_ready(CommandContext& context, const Args<kEnsureBackendReady>&) {
  return answer_of(context.areas.library().ensure());
}

constexpr auto kShowOverlay = command("show_overlay", Task, null);
CommandResult show_overlay(CommandContext& context, const Args<kShowOverlay>&) {
  return answer_of(context.areas.overlay().show());
}

constexpr auto kOverlayProcessing = command("overlay_processing", Task, null);
// Has no outcome to check, unlike showing or hiding the overlay, so the page gets null and no
// failure from this step.
CommandResult overlay_processing(CommandContext& context, const Args<kOverlayProcessing>&) {
  ui::overlay_processing(context.shell());
  return null_answer();
}

// Only success and words must be given; the other four may be left out, so a caller with nothing
// to add sends just those two.
constexpr auto kOverlayResult =
    command("overlay_result", Task, null, required<bool>("success"), required<std::uint32_t>("words"),
            optional<std::string>("targetApp"), optional<std::string>("reason"), optional<bool>("copied"),
            optional<std::string>("note"));
CommandResult overlay_result(CommandContext& context, const Args<kOverlayResult>& args) {
  // A target app, reason or note that was left out stays an empty optional, which keeps "not
  // given" apart from an empty text. For copied that difference is dropped: left out counts as
  // false.
  const ui::OverlayResult result{
      .ok = args.get<"success">(),
      .words = args.get<"words">(),
      .target_app = args.get<"targetApp">(),
      .reason = args.get<"reason">(),
      .copied = args.get<"copied">().value_or(false),
      .note = args.get<"note">(),
  };
  return answer_of(context.areas.overlay().show_result(result));
}

constexpr auto kHideOverlay = command("hide_overlay", Task, null);
CommandResult hide_overlay(CommandContext& context, const Args<kHideOverlay>&) {
  return answer_of(ui::hide_overlay(context.shell()));
}

constexpr auto kGetAppIcon = command("get_app_icon", Task, nullable_text, required<std::string>("appName"));
// The icon lookup waits for the main thread (up to 3 s): on the blocking pool.
void get_app_icon(CommandContext& context, const Args<kGetAppIcon>& args, Reply reply) {
  // The task may run after this handler has returned, so the name and the reply travel inside the
  // closure. The shell, the icon cache and the icon source are only referred to and must outlive
  // the task.
  context.runtime.spawn_blocking([&shell = context.shell(), &cache = context.areas.ui_state().icons,
                                  icons = &context.areas.desktop.app_icons, name = args.get<"appName">(),
                                  reply = std::move(reply)] {
    const auto url = ui::app_icon_data_url(shell, icons, name, cache);
    // Two layers to unpack: the outer one holds either an error or a result, and the result itself
    // may be empty. An error fails the command, while an empty result is a success answered with
    // null.
    if (!url) {
      reply(std::unexpected(url.error()));
    } else {
      reply(json_answer(*url ? nlohmann::json(**url) : nlohmann::json(nullptr)));
    }
  });
}

constexpr auto kUpdateTrayStatus = command("update_tray_status", Task, null, required<bool>("recording"));
CommandResult update_tray_status(CommandContext& context, const Args<kUpdateTrayStatus>& args) {
  return answer_of(context.areas.tray().update_tray_status(args.get<"recording">()));
}

constexpr auto kUpdateTrayDashboard = command("update_tray_dashboard", Task, null, optional<bool>("autoPasteOn"));
// A flag given is the user's Auto-paste choice, kept by the core like the pages' switch, never a
// copy for the tray alone.
CommandResult update_tray_dashboard(CommandContext& context, const Args<kUpdateTrayDashboard>& args) {
  // Tests whether the flag was given, not its value: false is stored as a choice too, and leaving
  // it out keeps the current one. Storing comes first so that the new choice is in place when the
  // menu is rebuilt.
  if (const auto auto_paste_on = args.get<"autoPasteOn">()) context.areas.auto_paste().set(*auto_paste_on);
  return answer_of(context.areas.tray().rebuild_tray_menu());
}

constexpr auto kSetUpdateAvailable = command("set_update_available", Task, null, optional<std::string>("version"));
// The version is handed over as an optional, so a call without one is passed on as "none" and not
// refused.
CommandResult set_update_available(CommandContext& context, const Args<kSetUpdateAvailable>& args) {
  return answer_of(context.areas.tray().set_update_available(args.get<"version">()));
}

}  // namespace

void register_ui_commands(CommandRegistry& registry) {
  registry.add<kToggleWindow>(toggle_window);
  registry.add<kHideWindow>(hide_window);
  registry.add<kEnsureBackendReady>(ensure_backend_ready);
  registry.add<kShowOverlay>(show_overlay);
  registry.add<kOverlayProcessing>(overlay_processing);
  registry.add<kOverlayResult>(overlay_result);
  registry.add<kHideOverlay>(hide_overlay);
  // The one deferred entry: its handler returns nothing and answers through Reply from the pool,
  // while the others return their answer directly.
  registry.add_deferred<kGetAppIcon>(get_app_icon);
  registry.add<kUpdateTrayStatus>(update_tray_status);
  registry.add<kUpdateTrayDashboard>(update_tray_dashboard);
  registry.add<kSetUpdateAvailable>(set_update_available);
}

}  // namespace ferrowhistle::commands
