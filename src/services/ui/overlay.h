#pragma once
// The overlay pill's native side: it places and shows the `overlay` window on the screen under
// the pointer, drives its page by script calls, and hides it a moment after a result. A
// generation counter lets every newer showing or result cancel older pending work.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/ui/app_icon_urls.h"
#include "services/ui/ui_state.h"

namespace ferrowhistle {
class TaskRuntime;
namespace platform {
class AppIcons;
}
namespace paste {
struct PasteTargetState;
}
}  // namespace ferrowhistle

namespace ferrowhistle::ui {

inline constexpr std::chrono::milliseconds kOverlayHideDelay{1500};
inline constexpr double kOverlayTopMargin = 80.0;       // logical points below the screen's top
inline constexpr double kOverlayFallbackWidth = 480.0;  // logical points, when the size is unknown

// What the page's setResult receives.
struct OverlayResult {
  bool ok = false;
  std::uint32_t words = 0;
  std::optional<std::string> target_app;
  std::optional<std::string> reason;
  bool copied = false;
  std::optional<std::string> note;
};

// {"ok":…,"words":…,"app":…,"reason":…,"copied":…,"note":…}, no white space, keys in that order.
std::string overlay_result_json(const OverlayResult& result);

// The pill's top-left corner on a screen, for a window `window_width` logical points wide:
// centred, never left of the screen, 80 points below its top.
platform::PhysicalPosition overlay_position(const platform::Display& display, double window_width);

// The pill with what it works with. Copied into its own delayed work (the icon, the hide), so
// everything it refers to outlives the runtime's workers.
class Overlay {
 public:
  // `is_recording`: the dictation area's flag of the take being recorded (a recording pill is never
  // hidden); `runtime`: its clock times the hide, its blocking pool waits for icons; `ui`: the
  // generation counter and the icons looked up so far; `icons`: none where the desktop has no
  // icon lookup.
  Overlay(Shared<bool> is_recording, platform::Shell& shell, TaskRuntime& runtime, paste::PasteTargetState& targets,
          UiState& ui, platform::AppIcons* icons, std::chrono::milliseconds icon_wait = kAppIconWait)
      : is_recording_(std::move(is_recording)),
        shell_(shell),
        runtime_(runtime),
        targets_(targets),
        ui_(ui),
        icons_(icons),
        icon_wait_(icon_wait) {}

  // Places, shows and sets the pill to recording for the remembered paste target; the target's
  // icon follows in the background. The shell's text when the window could not be shown.
  std::expected<void, std::string> show() const;
  // Shows the result where the pill stands and hides it 1.5 s later unless cancelled.
  std::expected<void, std::string> show_result(const OverlayResult& result) const;

 private:
  void send_target_icon(const std::string& name, std::uint64_t generation) const;
  void hide_later(std::uint64_t generation) const;

  Shared<bool> is_recording_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  paste::PasteTargetState& targets_;
  UiState& ui_;
  platform::AppIcons* icons_;
  std::chrono::milliseconds icon_wait_;
};

void overlay_processing(platform::Shell& shell);
// Whether the pill says that the speech engine is getting ready: beside the recording take, and in
// place of the transcription's progress while the stopped take waits for the engine. A result or
// hiding the pill ends it too.
void overlay_engine_getting_ready(platform::Shell& shell, bool getting_ready);
std::expected<void, std::string> hide_overlay(platform::Shell& shell);

}  // namespace ferrowhistle::ui
