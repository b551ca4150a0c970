#include "platform/linux/atspi/atspi_desktop_apps.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "platform/linux/atspi/atspi_calls.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

// Asked every few hundred milliseconds while the program runs: a desktop whose programs are slow
// to answer costs this much at most each time.
constexpr std::chrono::milliseconds kFrontBudget = 400ms;
constexpr std::chrono::milliseconds kFrontCallLimit = 200ms;
constexpr std::size_t kMaxRegistered = 200;
constexpr std::int32_t kMaxWindows = 50;

std::optional<std::string> program_name(atspi::BudgetedCalls& calls, const atspi::ObjectRef& root) {
  const glib::Variant name = calls.property(root, "org.a11y.atspi.Accessible", "Name", "s");
  if (!name) return std::nullopt;
  std::string text = g_variant_get_string(name.get(), nullptr);
  if (text.empty()) return std::nullopt;
  return text;
}

bool has_active_window(atspi::BudgetedCalls& calls, const atspi::ObjectRef& root) {
  const std::int32_t windows = std::min(atspi::child_count(calls, root), kMaxWindows);
  for (std::int32_t i = 0; i < windows && !calls.spent(); ++i) {
    const auto window = atspi::child_at(calls, root, i);
    if (!window) continue;
    const auto states = atspi::states_of(calls, *window);
    if (states && states->has(ATSPI_STATE_ACTIVE)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<AtspiDesktopApps> AtspiDesktopApps::open() {
  auto bus = atspi::connect_accessibility_bus();
  if (!bus) return nullptr;
  return std::unique_ptr<AtspiDesktopApps>(new AtspiDesktopApps(bus.release()));
}

AtspiDesktopApps::~AtspiDesktopApps() {
  if (bus_) g_object_unref(bus_);
}

GDBusConnection* AtspiDesktopApps::connection() {
  if (!bus_ || g_dbus_connection_is_closed(bus_)) {
    if (bus_) g_object_unref(bus_);
    bus_ = atspi::connect_accessibility_bus().release();
  }
  return bus_;
}

std::optional<RunningApp> AtspiDesktopApps::frontmost() {
  std::lock_guard lock(mutex_);
  GDBusConnection* bus = connection();
  if (!bus) return std::nullopt;
  atspi::BudgetedCalls calls(bus, kFrontBudget, kFrontCallLimit);
  for (const atspi::RegisteredProgram& program : atspi::registered_programs(calls, kMaxRegistered)) {
    if (!has_active_window(calls, program.root)) continue;
    auto name = program_name(calls, program.root);
    if (!name) return std::nullopt;
    return RunningApp{std::move(*name), program.pid};
  }
  return std::nullopt;
}

std::optional<std::string> AtspiDesktopApps::running_app_name(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  GDBusConnection* bus = connection();
  if (!bus || pid <= 0) return std::nullopt;
  atspi::BudgetedCalls calls(bus, kFrontBudget, kFrontCallLimit);
  for (const atspi::RegisteredProgram& program : atspi::registered_programs(calls, kMaxRegistered)) {
    if (program.pid == pid) return program_name(calls, program.root);
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::platform
