#include "platform/linux/atspi/atspi_calls.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/log.h"

namespace ferrowhistle::platform::atspi {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::platform::accessibility_bus"};
// Reaching the bus and being let on it take no longer than this.
constexpr std::chrono::milliseconds kConnectLimit = 5000ms;

// Tells the desktop that an assistive program runs, so that toolkits which wait for it (Qt,
// Chromium) expose their fields; also starts the accessibility bus where it is started on demand.
// Returns the accessibility bus's address, or nothing when there is no such bus.
std::optional<std::string> accessibility_bus_address() {
  GError* raw = nullptr;
  const glib::Object<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  glib::Error error(raw);
  if (!session) {
    kLog.info("no session bus, other programs' fields cannot be read: {}", glib::message(error));
    return std::nullopt;
  }
  const int timeout = static_cast<int>(kConnectLimit.count());
  raw = nullptr;
  const glib::Variant enabled(g_dbus_connection_call_sync(
      session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &raw));
  error.reset(raw);
  if (!enabled) {
    kLog.info("no accessibility bus, other programs' fields cannot be read: {}", glib::message(error));
  }
  // The bus named in the environment takes precedence, as it does for the toolkits.
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return std::string(address);
  if (!enabled) return std::nullopt;
  raw = nullptr;
  const glib::Variant reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                        "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                        G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &raw));
  error.reset(raw);
  if (!reply) {
    kLog.info("the accessibility bus did not give its address: {}", glib::message(error));
    return std::nullopt;
  }
  const gchar* address = nullptr;
  g_variant_get(reply.get(), "(&s)", &address);
  return std::string(address);
}

}  // namespace

glib::Object<GDBusConnection> connect_accessibility_bus() {
  const auto address = accessibility_bus_address();
  if (!address) return nullptr;
  // A bus that accepts the connection and then says nothing is given up after the call limit.
  const glib::Object<GCancellable> cancel(g_cancellable_new());
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, kConnectLimit, [&] { return done; })) g_cancellable_cancel(cancel.get());
  });
  GError* raw = nullptr;
  glib::Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel.get(), &raw));
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  const glib::Error error(raw);
  if (!bus) kLog.info("the accessibility bus did not accept the connection: {}", glib::message(error));
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

BudgetedCalls::BudgetedCalls(GDBusConnection* bus, std::chrono::milliseconds budget, std::chrono::milliseconds per_call)
    : bus_(bus), deadline_(std::chrono::steady_clock::now() + budget), per_call_(per_call) {}

glib::Variant BudgetedCalls::call(const ObjectRef& object, const char* interface, const char* method, GVariant* args,
                                  const char* reply_type) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  const int timeout = static_cast<int>(std::min(left, per_call_).count());
  GError* raw = nullptr;
  glib::Variant reply(g_dbus_connection_call_sync(bus_, object.bus_name.c_str(), object.path.c_str(), interface, method,
                                                  args, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, timeout,
                                                  nullptr, &raw));
  const glib::Error error(raw);
  return error ? nullptr : std::move(reply);
}

glib::Variant BudgetedCalls::property(const ObjectRef& object, const char* interface, const char* name,
                                      const char* type) {
  const glib::Variant reply =
      call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
  if (!reply) return nullptr;
  glib::Variant value(g_variant_get_child_value(reply.get(), 0));
  glib::Variant inner(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE(type))) return nullptr;
  return inner;
}

std::optional<ObjectRef> object_ref(GVariant* so) {
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  g_variant_get(so, "(&s&o)", &name, &path);
  if (!name || !*name || !path || std::string_view(path) == "/org/a11y/atspi/null") return std::nullopt;
  return ObjectRef{name, path};
}

std::optional<std::int32_t> int_of(const glib::Variant& value) {
  if (!value) return std::nullopt;
  return g_variant_get_int32(value.get());
}

std::optional<States> states_of(BudgetedCalls& calls, const ObjectRef& node) {
  const glib::Variant reply = calls.call(node, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
  if (!reply) return std::nullopt;
  glib::Variant words(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  const auto* word = static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
  States states;
  for (gsize i = 0; i < count && i < 2; ++i) states.bits |= static_cast<std::uint64_t>(word[i]) << (32 * i);
  return states;
}

std::int32_t child_count(BudgetedCalls& calls, const ObjectRef& node) {
  return std::max(0, int_of(calls.property(node, "org.a11y.atspi.Accessible", "ChildCount", "i")).value_or(0));
}

std::optional<ObjectRef> child_at(BudgetedCalls& calls, const ObjectRef& node, std::int32_t index) {
  const glib::Variant reply =
      calls.call(node, "org.a11y.atspi.Accessible", "GetChildAtIndex", g_variant_new("(i)", index), "((so))");
  if (!reply) return std::nullopt;
  glib::Variant child(g_variant_get_child_value(reply.get(), 0));
  return object_ref(child.get());
}

std::vector<RegisteredProgram> registered_programs(BudgetedCalls& calls, std::size_t limit,
                                                   const std::function<bool(const RegisteredProgram&)>& wanted) {
  std::vector<RegisteredProgram> programs;
  const ObjectRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
  const glib::Variant reply = calls.call(desktop, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  if (!reply) return programs;
  glib::Variant apps(g_variant_get_child_value(reply.get(), 0));
  const ObjectRef bus_daemon{"org.freedesktop.DBus", "/org/freedesktop/DBus"};
  const std::size_t count = std::min(g_variant_n_children(apps.get()), limit);
  for (std::size_t i = 0; i < count && !calls.spent(); ++i) {
    glib::Variant entry(g_variant_get_child_value(apps.get(), i));
    auto app = object_ref(entry.get());
    if (!app) continue;
    const glib::Variant owner = calls.call(bus_daemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                           g_variant_new("(s)", app->bus_name.c_str()), "(u)");
    if (!owner) continue;
    guint32 pid = 0;
    g_variant_get(owner.get(), "(u)", &pid);
    programs.push_back({std::move(*app), static_cast<std::int64_t>(pid)});
    if (wanted && wanted(programs.back())) break;
  }
  return programs;
}

}  // namespace ferrowhistle::platform::atspi
