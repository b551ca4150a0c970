#pragma once
// Where dictated text goes: the application the user was working in. The paste-target slots, the
// tracker of the last other application in front, the choice of the
// target at paste time and its activation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/clock.h"
#include "platform/desktop_apps.h"
#include "util/guarded.h"

namespace ferrowhistle::paste {

struct TargetApp {
  std::string name;
  std::int64_t pid = 0;
  bool operator==(const TargetApp&) const = default;
};

// What the recording shortcut saw when it stopped the take.
struct NotSeen {
  bool operator==(const NotSeen&) const = default;
};
struct OwnOrNone {
  bool operator==(const OwnOrNone&) const = default;
};
using StopTarget = std::variant<NotSeen, OwnOrNone, TargetApp>;

struct PasteTargetState {
  Guarded<std::optional<TargetApp>> previous_app;
  Guarded<std::optional<std::string>> previous_app_name;
  Guarded<StopTarget> stop_target{NotSeen{}};
  Guarded<std::optional<TargetApp>> last_external_app;
  Guarded<std::optional<std::string>> last_paste_app;
};

struct PasteTargetChoice {
  std::optional<TargetApp> target;
  std::string reason;
};

bool is_own_app_name(std::string_view name);
std::string overlay_app_name_json(const std::optional<std::string>& name);

std::optional<TargetApp> frontmost_app(platform::DesktopApps& apps);
std::optional<TargetApp> stored_previous_app(PasteTargetState& state);
void set_previous_app(const std::optional<TargetApp>& app, PasteTargetState& state);
std::optional<std::string> remember_previous_app(platform::DesktopApps& apps, PasteTargetState& state);
PasteTargetChoice choose_paste_target(const std::optional<TargetApp>& start, const StopTarget& stop,
                                      const std::optional<TargetApp>& last);

// Long enough on a quiet machine for the focus to come back from the pill, which a Wayland
// compositor gives it and takes back only once the pill's window is gone.
inline constexpr std::chrono::milliseconds kActivationWait{2000};

// Brings the target to the front; true when it is in front when the call returns (within `wait`).
// A pid that now belongs to a program of another name counts as the target no longer running.
bool activate_target(platform::DesktopApps& apps, const TargetApp& target, Clock& clock,
                     std::chrono::milliseconds wait = kActivationWait);

// One pass of the "paste-target-tracker" thread.
void track_paste_target_once(platform::DesktopApps& apps, PasteTargetState& state);

// The "paste-target-tracker" thread: a pass whenever the desktop tells that the front may have
// changed (every 400 ms where it tells nothing) until its owner goes, which stops and joins it, so
// that it never outlives the desktop-apps object, clock and slots it uses.
class PasteTargetTracker {
 public:
  // Starts the thread; a second call while it runs does nothing.
  void start(platform::DesktopApps& apps, Clock& clock, PasteTargetState& state);

 private:
  std::jthread thread_;
};

}  // namespace ferrowhistle::paste
