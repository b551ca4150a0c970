#include "platform/linux/session_bus_reach.h"

#include <gio/gio.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform {

std::optional<std::string> silent_session_bus(std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  const glib::String address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const glib::Error error(raw);
  if (!address) return std::nullopt;
  auto answer = std::make_shared<std::promise<void>>();
  std::future<void> answered = answer->get_future();
  // Never waited for: a bus that never answers keeps it. Its own connection, not the one the
  // facilities share, and one question (the name a bus gives each program that joins it).
  std::thread([answer, where = std::string(address.get())] {
    GError* failed = nullptr;
    const glib::Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        where.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failed));
    const glib::Error ignored(failed);
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    answer->set_value();
  }).detach();
  if (answered.wait_for(deadline) == std::future_status::ready) return std::nullopt;
  return fmt::format(
      "The desktop's session bus ({}) did not answer within {} s: notifications, the desktop portal, other programs' "
      "text fields and the secret service go without it until Ferrowhistle starts again.",
      address.get(), std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
}

void go_without_session_bus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1); }

}  // namespace ferrowhistle::platform
