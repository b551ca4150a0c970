/*
 * Works out which program a paste should go to and brings it to the front. A background thread
 * keeps the last outside program seen in front in shared state, and remembering a previous program
 * falls back to it when nothing usable is in front. The choice weighs only the programs handed to
 * it, and activation checks that its target still runs before it polls for it to come forward.
 */
#include "services/paste/paste_targets.h"

#include <pthread.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
constexpr std::chrono::milliseconds kActivationPoll{20};
constexpr std::chrono::milliseconds kTrackerInterval{400};

}  // namespace

// Ignores ASCII case and outer white space: "Ferrowhistle Legal" counts as own, but
// "Ferrowhistler" does not, as the prefix needs a space after the name.
bool is_own_app_name(std::string_view name) {
  const std::string lower = text::ascii_lowercase(text::trim_white_space(name));
  if (lower == "ferrowhistle" || lower == "ferrowhistle.exe") return true;
  for (std::string_view prefix : {"ferrowhistle ", "ferrowhistle healthcare", "ferrowhistle legal",
                                  "ferrowhistle finance", "ferrowhistle insurance"}) {
    if (lower.starts_with(prefix)) return true;
  }
  return false;
}

std::string overlay_app_name_json(const std::optional<std::string>& name) {
  if (!name) return "null";
  const std::string_view trimmed = text::trim_white_space(*name);
  if (trimmed.empty() || is_own_app_name(trimmed)) return "null";
  try {
    return nlohmann::json(std::string(trimmed)).dump();
  } catch (const nlohmann::json::exception&) {
    // dump() throws on invalid UTF-8, so such a name is treated like a missing one.
    return "null";
  }
}

std::optional<TargetApp> frontmost_app(platform::DesktopApps& apps) {
  const auto front = apps.frontmost();
  if (!front) return std::nullopt;
  std::string name = utf8::sanitize(front->name);
  if (name.empty() || front->pid == ::getpid()) return std::nullopt;
  // Wider than is_own_app_name: the word anywhere in the name rules the program out.
  if (text::lowercase_full(name).find("ferrowhistle") != std::string::npos) return std::nullopt;
  return TargetApp{std::move(name), front->pid};
}

std::optional<TargetApp> stored_previous_app(PasteTargetState& state) { return state.previous_app.get(); }

void set_previous_app(const std::optional<TargetApp>& app, PasteTargetState& state) {
  state.previous_app_name.set(app ? std::optional<std::string>(app->name) : std::nullopt);
  state.previous_app.set(app);
}

std::optional<std::string> remember_previous_app(platform::DesktopApps& apps, PasteTargetState& state) {
  std::optional<TargetApp> app = frontmost_app(apps);
  if (!app) app = state.last_external_app.get();
  set_previous_app(app, state);
  if (!app) return std::nullopt;
  return app->name;
}

// A program seen at stop beats the start app; `last` counts only when there is no start app, even
// if the stop look found nothing.
PasteTargetChoice choose_paste_target(const std::optional<TargetApp>& start, const StopTarget& stop,
                                      const std::optional<TargetApp>& last) {
  if (const auto* app = std::get_if<TargetApp>(&stop)) return {*app, "app in front at stop"};
  if (start && std::holds_alternative<NotSeen>(stop)) return {start, "start app, no stop target seen"};
  if (start && std::holds_alternative<OwnOrNone>(stop)) return {start, "start app, Ferrowhistle was in front at stop"};
  if (!start && last) return {last, "last app used"};
  return {std::nullopt, "no app known"};
}

bool activate_target(platform::DesktopApps& apps, const TargetApp& target, Clock& clock,
                     std::chrono::milliseconds wait) {
  if (target.pid <= 0) return false;
  const auto running = apps.running_app_name(target.pid);
  // A pid can be reused by another program, so the name must match too. It is sanitized first
  // because frontmost_app stores names that way.
  if (!running || utf8::sanitize(*running) != target.name) {
    kLog.warn("activate_target: '{}' (pid {}) is no longer running", target.name, target.pid);
    return false;
  }
  apps.activate(target.pid);
  const auto deadline = clock.steady_now() + wait;
  // Looks before testing the deadline, so even a zero wait gets one check.
  for (;;) {
    const auto front = apps.frontmost();
    if (front && front->pid == target.pid) {
      kLog.debug("Activated paste target: {}", target.name);
      return true;
    }
    if (clock.steady_now() >= deadline) break;
    clock.sleep_for(kActivationPoll);
  }
  kLog.warn("activate_target: '{}' did not come to the front", target.name);
  return false;
}

void track_paste_target_once(platform::DesktopApps& apps, PasteTargetState& state) {
  const auto app = frontmost_app(apps);
  if (!app) return;
  auto last = state.last_external_app.lock();
  if (*last != app) *last = app;
}

void PasteTargetTracker::start(platform::DesktopApps& apps, Clock& clock, PasteTargetState& state) {
  // A repeated start changes nothing. The thread holds references to all three arguments, so they
  // must outlive it.
  if (thread_.joinable()) return;
  thread_ = std::jthread([&apps, &clock, &state](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      track_paste_target_once(apps, state);
      if (!apps.wait_for_front_change(stop)) clock.sleep_for(kTrackerInterval);
    }
  });
  // Linux allows 15 characters here, and this name uses them all.
  pthread_setname_np(thread_.native_handle(), "paste-target-tr");
}

}  // namespace ferrowhistle::paste
