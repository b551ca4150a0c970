// A test's private session bus starts on demand only the services the test names: a desktop's
// portal or notification service installed on the machine must not answer in a stand-in's place.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_program.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace ferrowhistle::testing {
namespace {

// What the bus says it can start, or nothing readable.
std::vector<std::string> activatable_names() {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) return {};
  std::vector<std::string> names;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) {
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    for (const gchar* name = nullptr; g_variant_iter_next(iter, "&s", &name);) names.emplace_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return names;
}

TEST(PrivateSessionBusTest, StartsOnDemandOnlyTheServicesTheTestNames) {
  // A portal and a notification service installed where a session bus looks: the user's data
  // folder and the machine's.
  test::TempFolder installed;
  for (const char* data : {"user", "machine"}) {
    const auto services = installed.path() / data / "dbus-1" / "services";
    std::filesystem::create_directories(services);
    for (const char* name : {"org.freedesktop.portal.Desktop", "org.freedesktop.Notifications"}) {
      std::ofstream(services / (std::string(name) + ".service"))
          << "[D-BUS Service]\nName=" << name << "\nExec=/bin/true\n";
    }
  }
  const test::ScopedEnv user_data("XDG_DATA_HOME", (installed.path() / "user").string());
  const test::ScopedEnv machine_data("XDG_DATA_DIRS", (installed.path() / "machine").string());

  PrivateSessionBus bus({BusService{"org.ferrowhistle.test.Standin", "/bin/true"}});
  ASSERT_TRUE(bus.running());
  EXPECT_THAT(activatable_names(),
              ::testing::UnorderedElementsAre("org.freedesktop.DBus", "org.ferrowhistle.test.Standin"));
}

}  // namespace
}  // namespace ferrowhistle::testing
