// The windows, the overlay pill and the tray menu as the pages drive them.
#include "commands/areas.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/platform.h"
#include "platform/unavailable_desktop.h"
#include "services/app_state/app_state.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/app_icons.h"
#include "services/ui/main_window.h"
#include "services/ui/overlay.h"

namespace ferrowhistle::commands {
namespace {

platform::DesktopApps& desktop_apps(CommandContext& context) {
  static platform::UnavailableDesktopApps unavailable;
  if (context.platform != nullptr && context.platform->apps != nullptr) return *context.platform->apps;
  return unavailable;
}

platform::AppIcons* app_icons(CommandContext& context) {
  return context.platform != nullptr ? context.platform->app_icons : nullptr;
}

ui::OverlayServices overlay_services(CommandContext& context) {
  return ui::OverlayServices{context.state,          context.shell,     context.runtime, context.areas.paste.targets,
                             context.areas.ui_state, app_icons(context)};
}

CommandResult done(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return null_answer();
}

CommandResult toggle_window(CommandContext& context, const CommandArgs&) {
  return done(ui::toggle_window(context.shell, desktop_apps(context), context.areas.paste));
}

CommandResult hide_window(CommandContext& context, const CommandArgs&) {
  return done(ui::hide_main_window(context.shell));
}

CommandResult ensure_backend_ready(CommandContext& context, const CommandArgs&) {
  return done(context.areas.library.ensure());
}

CommandResult show_overlay(CommandContext& context, const CommandArgs&) {
  return done(ui::show_overlay(overlay_services(context)));
}

CommandResult overlay_processing(CommandContext& context, const CommandArgs&) {
  ui::overlay_processing(context.shell);
  return null_answer();
}

CommandResult overlay_result(CommandContext& context, const CommandArgs& args) {
  const ui::OverlayResult result{
      .ok = args.required<bool>("success"),
      .words = args.required<std::uint32_t>("words"),
      .target_app = args.optional<std::string>("targetApp"),
      .reason = args.optional<std::string>("reason"),
      .copied = args.optional<bool>("copied").value_or(false),
      .note = args.optional<std::string>("note"),
  };
  return done(ui::overlay_result(overlay_services(context), result));
}

CommandResult hide_overlay(CommandContext& context, const CommandArgs&) {
  return done(ui::hide_overlay(context.shell));
}

// The icon lookup waits for the main thread (up to 3 s): on the blocking pool.
void get_app_icon(CommandContext& context, const CommandArgs& args, Reply reply) {
  context.runtime.spawn_blocking([&shell = context.shell, &cache = context.areas.ui_state.icons,
                                  icons = app_icons(context), name = args.required<std::string>("appName"),
                                  reply = std::move(reply)] {
    const auto url = ui::app_icon_data_url(shell, icons, name, cache);
    if (!url) {
      reply(std::unexpected(url.error()));
    } else {
      reply(json_answer(*url ? nlohmann::json(**url) : nlohmann::json(nullptr)));
    }
  });
}

CommandResult update_tray_status(CommandContext& context, const CommandArgs& args) {
  return done(context.areas.tray.update_tray_status(args.required<bool>("recording")));
}

CommandResult update_tray_dashboard(CommandContext& context, const CommandArgs& args) {
  return done(context.areas.tray.rebuild_tray_menu(args.optional<bool>("autoPasteOn")));
}

CommandResult set_update_available(CommandContext& context, const CommandArgs& args) {
  return done(context.areas.tray.set_update_available(args.optional<std::string>("version")));
}

}  // namespace

void register_ui_commands(CommandRegistry& registry) {
  registry.add("toggle_window", toggle_window);
  registry.add("hide_window", hide_window);
  registry.add("ensure_backend_ready", ensure_backend_ready);
  registry.add("show_overlay", show_overlay);
  registry.add("overlay_processing", overlay_processing);
  registry.add("overlay_result", overlay_result);
  registry.add("hide_overlay", hide_overlay);
  registry.add_deferred("get_app_icon", get_app_icon);
  registry.add("update_tray_status", update_tray_status);
  registry.add("update_tray_dashboard", update_tray_dashboard);
  registry.add("set_update_available", set_update_available);
}

}  // namespace ferrowhistle::commands
