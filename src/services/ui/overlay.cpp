#include "services/ui/overlay.h"

#include <algorithm>
#include <cmath>

#include "core/task_runtime.h"
#include "services/paste/paste_targets.h"
#include "util/json_text.h"
#include "util/trim.h"

namespace ferrowhistle::ui {
namespace {

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    json_text::append_string(out, *text);
  } else {
    out += "null";
  }
}

std::string json_string(std::string_view text) {
  std::string out;
  json_text::append_string(out, text);
  return out;
}

std::optional<platform::Display> overlay_display(platform::Shell& shell) {
  if (const auto pointer = shell.cursor_position()) {
    for (const platform::Display& display : shell.displays()) {
      if (display.contains(*pointer)) return display;
    }
  }
  if (auto current = shell.window_display(platform::kOverlayWindow)) return current;
  return shell.main_display();
}

void place_overlay(platform::Shell& shell) {
  const auto display = overlay_display(shell);
  if (!display) return;
  double width = kOverlayFallbackWidth;
  if (const auto size = shell.window_outer_size(platform::kOverlayWindow)) {
    const double scale = shell.window_scale_factor(platform::kOverlayWindow).value_or(display->scale_factor);
    width = size->width / scale;
  }
  (void)shell.set_window_position(platform::kOverlayWindow, overlay_position(*display, width));
}

void send_target_icon(const OverlayServices& services, const std::string& name, std::uint64_t generation) {
  const auto url = app_icon_data_url(services.shell, services.icons, name, services.ui.icons, services.icon_wait);
  if (!url || !*url) return;
  if (services.ui.overlay_generation.load(std::memory_order_acquire) != generation) return;
  services.shell.eval_script(platform::kOverlayWindow,
                             "setTargetIcon(" + json_string(name) + ", " + json_string(**url) + ")");
}

void hide_overlay_later(const OverlayServices& services, std::uint64_t generation) {
  services.runtime.clock().run_after(kOverlayHideDelay, [services, generation] {
    if (services.ui.overlay_generation.load(std::memory_order_acquire) != generation) return;
    if (services.is_recording->get()) return;
    services.shell.eval_script(platform::kOverlayWindow, "setHidden()");
    (void)services.shell.hide_window(platform::kOverlayWindow);
  });
}

}  // namespace

std::string overlay_result_json(const OverlayResult& result) {
  std::string out = "{\"ok\":";
  out += result.ok ? "true" : "false";
  out += ",\"words\":" + std::to_string(result.words);
  out += ",\"app\":" + paste::overlay_app_name_json(result.target_app);
  out += ",\"reason\":";
  append_optional_string(out, result.reason);
  out += ",\"copied\":";
  out += result.copied ? "true" : "false";
  out += ",\"note\":";
  append_optional_string(out, result.note);
  out += "}";
  return out;
}

platform::PhysicalPosition overlay_position(const platform::Display& display, double window_width) {
  const double scale = display.scale_factor;
  const double left = std::max(0.0, (display.width / scale - window_width) * 0.5) * scale;
  return {static_cast<int>(std::round(display.x + left)),
          static_cast<int>(std::round(display.y + kOverlayTopMargin * scale))};
}

std::expected<void, std::string> show_overlay(const OverlayServices& services) {
  const std::optional<std::string> name = services.targets.previous_app_name.get();
  const std::uint64_t generation = services.ui.overlay_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  platform::Shell& shell = services.shell;
  if (!shell.window_exists(platform::kOverlayWindow)) return {};
  place_overlay(shell);
  if (auto shown = shell.show_window(platform::kOverlayWindow); !shown) return shown;
  shell.eval_script(platform::kOverlayWindow, "setRecording(" + paste::overlay_app_name_json(name) + ")");
  if (!name || text::trim_white_space(*name).empty() || paste::is_own_app_name(*name)) return {};
  services.runtime.spawn_blocking(
      [services, name = *name, generation] { send_target_icon(services, name, generation); });
  return {};
}

void overlay_processing(platform::Shell& shell) { shell.eval_script(platform::kOverlayWindow, "setProcessing()"); }

std::expected<void, std::string> overlay_result(const OverlayServices& services, const OverlayResult& result) {
  const std::uint64_t generation = services.ui.overlay_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  platform::Shell& shell = services.shell;
  if (!shell.window_exists(platform::kOverlayWindow)) return {};
  shell.eval_script(platform::kOverlayWindow, "setResult(" + overlay_result_json(result) + ")");
  if (auto shown = shell.show_window(platform::kOverlayWindow); !shown) return shown;
  hide_overlay_later(services, generation);
  return {};
}

std::expected<void, std::string> hide_overlay(platform::Shell& shell) {
  if (!shell.window_exists(platform::kOverlayWindow)) return {};
  shell.eval_script(platform::kOverlayWindow, "setHidden()");
  return shell.hide_window(platform::kOverlayWindow);
}

}  // namespace ferrowhistle::ui
