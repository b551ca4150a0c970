#include "platform/linux/atspi_desktop_apps.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "platform/linux/atspi_calls.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

// Asked every few hundred milliseconds while the program runs: a desktop whose programs are slow
// to answer costs this much at most each time.
constexpr std::chrono::milliseconds kFrontBudget = 400ms;
constexpr std::chrono::milliseconds kFrontCallLimit = 200ms;
constexpr std::size_t kMaxRegistered = 200;
constexpr std::int32_t kMaxWindows = 50;

struct Registered {
  atspi::ObjectRef root;
  std::int64_t pid = 0;
};

std::vector<Registered> registered_programs(atspi::BudgetedCalls& calls) {
  std::vector<Registered> programs;
  const atspi::ObjectRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
  const glib::Variant reply = calls.call(desktop, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  if (!reply) return programs;
  glib::Variant apps(g_variant_get_child_value(reply.get(), 0));
  const atspi::ObjectRef bus_daemon{"org.freedesktop.DBus", "/org/freedesktop/DBus"};
  const std::size_t count = std::min(g_variant_n_children(apps.get()), kMaxRegistered);
  for (std::size_t i = 0; i < count && !calls.spent(); ++i) {
    glib::Variant entry(g_variant_get_child_value(apps.get(), i));
    auto app = atspi::object_ref(entry.get());
    if (!app) continue;
    const glib::Variant owner = calls.call(bus_daemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                           g_variant_new("(s)", app->bus_name.c_str()), "(u)");
    if (!owner) continue;
    guint32 pid = 0;
    g_variant_get(owner.get(), "(u)", &pid);
    programs.push_back({std::move(*app), static_cast<std::int64_t>(pid)});
  }
  return programs;
}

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
  for (const Registered& program : registered_programs(calls)) {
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
  for (const Registered& program : registered_programs(calls)) {
    if (program.pid == pid) return program_name(calls, program.root);
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::platform
