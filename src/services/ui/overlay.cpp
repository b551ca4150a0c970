/*
 * Takes the overlay pill through a dictation: it is placed and shown as recording, later given a
 * result, and hidden after a delay. Each show() and show_result() takes the next number from the
 * shared generation counter. The icon lookup and the delayed hide carry that number with them and
 * stop once the counter has moved on. The page is driven by script calls whose arguments are JSON
 * text.
 */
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

// Prefers the display under the pointer, then the one the overlay is on, then the main display.
// The later choices also serve when the pointer's position is unknown or lies on no listed
// display.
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
    // The outer size divided by the window's scale gives logical points, as overlay_position()
    // expects: 960 at scale 2 is 480. The display's scale stands in when the window reports none.
    const double scale = shell.window_scale_factor(platform::kOverlayWindow).value_or(display->scale_factor);
    width = size->width / scale;
  }
  (void)shell.set_window_position(platform::kOverlayWindow, overlay_position(*display, width));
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
  // Centring is done in logical points and then scaled back. A display 2880 wide at scale 2 is
  // 1440 points, so a 480 point window gets (1440 - 480) * 0.5 = 480 points, or 960 pixels, from
  // the left edge. A window wider than the display would give a negative offset, which becomes 0.
  const double left = std::max(0.0, (display.width / scale - window_width) * 0.5) * scale;
  return {static_cast<int>(std::round(display.x + left)),
          static_cast<int>(std::round(display.y + kOverlayTopMargin * scale))};
}

void Overlay::send_target_icon(const std::string& name, std::uint64_t generation) const {
  const auto url = app_icon_data_url(shell_, icons_, name, ui_.icons, icon_wait_);
  if (!url || !*url) return;
  // Compared after the lookup, which can block for as long as icon_wait_; by then a newer showing
  // or a result may have taken over the pill.
  if (ui_.overlay_generation.load(std::memory_order_acquire) != generation) return;
  shell_.eval_script(platform::kOverlayWindow, "setTargetIcon(" + json_string(name) + ", " + json_string(**url) + ")");
}

void Overlay::hide_later(std::uint64_t generation) const {
  // The lambda holds a copy of the Overlay, so the object that scheduled the hide need not live
  // until it runs.
  runtime_.clock().run_after(kOverlayHideDelay, [overlay = *this, generation] {
    if (overlay.ui_.overlay_generation.load(std::memory_order_acquire) != generation) return;
    // Even with the generation unchanged, a take being recorded keeps the pill on screen.
    if (overlay.is_recording_->get()) return;
    overlay.shell_.eval_script(platform::kOverlayWindow, "setHidden()");
    (void)overlay.shell_.hide_window(platform::kOverlayWindow);
  });
}

std::expected<void, std::string> Overlay::show() const {
  const std::optional<std::string> name = targets_.previous_app_name.get();
  // fetch_add returns the old value, so the 1 is added again to get this showing's own number. It
  // is taken before the window check, so older pending work is cancelled even if nothing can be
  // shown.
  const std::uint64_t generation = ui_.overlay_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (!shell_.window_exists(platform::kOverlayWindow)) return {};
  place_overlay(shell_);
  if (auto shown = shell_.show_window(platform::kOverlayWindow); !shown) return shown;
  shell_.eval_script(platform::kOverlayWindow, "setRecording(" + paste::overlay_app_name_json(name) + ")");
  // No icon is looked up without a usable name or when the target is the program itself.
  if (!name || text::trim_white_space(*name).empty() || paste::is_own_app_name(*name)) return {};
  runtime_.spawn_blocking([overlay = *this, name = *name, generation] { overlay.send_target_icon(name, generation); });
  return {};
}

void overlay_processing(platform::Shell& shell) { shell.eval_script(platform::kOverlayWindow, "setProcessing()"); }

void overlay_engine_getting_ready(platform::Shell& shell, bool getting_ready) {
  shell.eval_script(platform::kOverlayWindow, getting_ready ? "setEngineWaiting(true)" : "setEngineWaiting(false)");
}

std::expected<void, std::string> Overlay::show_result(const OverlayResult& result) const {
  const std::uint64_t generation = ui_.overlay_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (!shell_.window_exists(platform::kOverlayWindow)) return {};
  shell_.eval_script(platform::kOverlayWindow, "setResult(" + overlay_result_json(result) + ")");
  // If showing fails, the error is returned and no hide is scheduled.
  if (auto shown = shell_.show_window(platform::kOverlayWindow); !shown) return shown;
  hide_later(generation);
  return {};
}

std::expected<void, std::string> hide_overlay(platform::Shell& shell) {
  if (!shell.window_exists(platform::kOverlayWindow)) return {};
  shell.eval_script(platform::kOverlayWindow, "setHidden()");
  return shell.hide_window(platform::kOverlayWindow);
}

}  // namespace ferrowhistle::ui
