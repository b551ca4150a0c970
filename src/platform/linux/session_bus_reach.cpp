/*
 * Checks once whether the session bus answers, and can switch it off for the whole process. The
 * address is looked up first, then a probe connection is made under answer_within, which bounds
 * the wait. A caller that gets a sentence back can log it and call go_without_session_bus.
 */
#include "platform/linux/session_bus_reach.h"

#include <gio/gio.h>

#include <cstdlib>

#include <fmt/format.h>

#include "platform/linux/glib_handles.h"
#include "util/answer_within.h"

namespace ferrowhistle::platform {

std::optional<std::string> silent_session_bus(std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  const glib::String address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const glib::Error error(raw);
  if (!address) return std::nullopt;
  // Its own connection, not the one the facilities share, and one question (the name a bus gives
  // each program that joins it).
  const auto answered = answer_within(
      [where = std::string(address.get())] {
        // The lambda owns a copy of the address, since a bus that stays silent can keep it running
        // after this function has returned.
        GError* failed = nullptr;
        const glib::Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
            where.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &failed));
        // A refused connection counts as an answer too; only silence up to the deadline is
        // reported.
        const glib::Error ignored(failed);
        if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        return true;
      },
      deadline);
  if (answered) return std::nullopt;
  return fmt::format(
      "The desktop's session bus ({}) did not answer within {} s: notifications, the desktop portal, other programs' "
      "text fields and the secret service go without it until Ferrowhistle starts again.",
      address.get(), std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
}

// Replaces the variable even when set; process_relaunch.cpp saved the earlier value before main
// and restores it for a relaunched program.
void go_without_session_bus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1); }

}  // namespace ferrowhistle::platform
