// A notification service for tests: owns org.freedesktop.Notifications on the session bus and
// appends each notice it is asked to show to a file, one JSON object a line
// ({"app", "summary", "body", "desktop_entry"}). Prints "ready" once it owns the name. With
// "--markup" it says that it reads markup in the body; with "--silent" it never answers a call.
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// GDBus checks each call against this description before on_call runs: an undeclared method or
// wrongly typed arguments get an error reply without reaching it. The format strings in on_call
// must therefore match the types declared here.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

std::string record_path;
bool markup = false;
bool silent = false;
// Raised before use, so the first notice gets id 1 and the second 2. The id a caller asks to
// replace is ignored.
guint32 last_id = 0;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  // Tested before the method name, so not even GetCapabilities is answered and no notice is
  // recorded. The caller waits until its own timeout.
  if (silent) {
    // Kept unanswered for as long as the service runs.
    g_object_ref(invocation);
    return;
  }
  if (name == "Notify") {
    const gchar* app = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariant* hints = nullptr;
    // The & formats borrow strings from parameters, while @a{sv} hands over a reference to the
    // hints that has to be dropped below. A null pointer skips its argument.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, nullptr, nullptr, &summary, &body, nullptr, &hints,
                  nullptr);
    // Stays empty when the hint is missing or is not a string. When found, it points into hints,
    // so the JSON line copies it before hints is released.
    const gchar* entry = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    const nlohmann::json line{{"app", app}, {"summary", summary}, {"body", body}, {"desktop_entry", entry}};
    // The temporary stream closes at the end of the statement, so the line is in the file before
    // the caller gets its reply.
    std::ofstream(record_path, std::ios::app) << line.dump() << '\n';
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  } else if (name == "GetCapabilities") {
    const gchar* with_markup[] = {"body", "body-markup", nullptr};
    const gchar* plain[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", markup ? with_markup : plain));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "tests", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RECORD_FILE [--markup|--silent]\n", argv[0]);
    return 2;
  }
  record_path = argv[1];
  // Only argv[2] is read, so the two options cannot be combined.
  markup = argc > 2 && std::string(argv[2]) == "--markup";
  silent = argc > 2 && std::string(argv[2]) == "--silent";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // If another service holds the name already, the second callback runs instead of the first: the
  // loop ends and the program exits with 0 without printing anything.
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }, loop,
      nullptr);
  g_main_loop_run(loop);
  return 0;
}
