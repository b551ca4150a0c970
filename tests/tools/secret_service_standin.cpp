// A secret service for tests, as the desktop's keyring daemon offers it on the session bus: one
// unlocked collection (also the "default" alias), items kept in memory for as long as it runs,
// sessions without encryption only (a client asking for an encrypted one is told that it is not
// supported, as a service without it answers, and then asks for a plain one). Prints "ready" once
// it owns org.freedesktop.secrets. With "--silent" it answers nothing at all, as a hung service.
#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
// The keyring daemon answers at an alias's path as at its collection's.
constexpr const char* kDefaultAliasPath = "/org/freedesktop/secrets/aliases/default";

// GDBus checks incoming arguments against these signatures before a handler runs, which is why the
// handlers unpack them without testing types. A changed signature needs the matching format string
// changed too. main picks the interfaces by position, service first and collection second, so
// their order matters.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/></method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
  </interface>
</node>)xml";

struct Item {
  std::map<std::string, std::string> attributes;
  // Raw bytes with an explicit length, so a zero byte inside a secret survives. The content type
  // sent with it is not kept.
  std::string value;
};

// Filled by CreateItem and never emptied. The handlers run one at a time on the main loop, so no
// lock is needed.
std::map<std::string, Item> items;  // by object path
int sessions = 0;
// Only goes up, so a new item's path cannot collide with an earlier one.
int items_made = 0;
bool silent = false;

// Copies an a{ss} dictionary into a map. The iterator lends pointers into the dictionary and the
// assignment copies the text, so the caller may release the dictionary once this returns. If a key
// occurs twice, the last value wins.
std::map<std::string, std::string> attributes_of(GVariant* dictionary) {
  std::map<std::string, std::string> attributes;
  GVariantIter iter;
  g_variant_iter_init(&iter, dictionary);
  const gchar* key = nullptr;
  const gchar* value = nullptr;
  while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) attributes[key] = value;
  return attributes;
}

// Every item holding all of the wanted attributes.
std::vector<std::string> matching(const std::map<std::string, std::string>& wanted) {
  // Results follow the map's string order, so a path ending in i10 comes before one ending in i2.
  std::vector<std::string> found;
  for (const auto& [path, item] : items) {
    // Extra attributes do not prevent a match: an item with a=1 and b=2 is found by a=1 alone.
    // With nothing wanted this stays true and every item is returned.
    bool all = true;
    for (const auto& [key, value] : wanted) {
      const auto it = item.attributes.find(key);
      all = all && it != item.attributes.end() && it->second == value;
    }
    if (all) found.push_back(path);
  }
  return found;
}

// The result is a floating reference, taken over by the g_variant_new call or the GDBus property
// code that receives it, so callers do not unref it. Naming the type up front lets an empty list
// build, as it has no element to infer a type from.
GVariant* paths(const std::vector<std::string>& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
  for (const auto& path : list) g_variant_builder_add(&builder, "o", path.c_str());
  return g_variant_builder_end(&builder);
}

// Returning a value or an error uses up the invocation, so each path through here must do so
// exactly once; hence the early return after a session is refused.
void service_call(GDBusMethodInvocation* invocation, const std::string& method, GVariant* parameters) {
  if (method == "OpenSession") {
    const gchar* algorithm = nullptr;
    g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
    if (std::string(algorithm) != "plain") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                 "only plain sessions");
      return;
    }
    // The first session path ends in s1. Sessions are not recorded, and GetSecrets echoes back
    // whichever session path it is given.
    const std::string session = std::string(kServicePath) + "/session/s" + std::to_string(++sessions);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(vo)", g_variant_new_string(""), session.c_str()));
  } else if (method == "SearchItems") {
    GVariant* wanted = g_variant_get_child_value(parameters, 0);
    const auto found = matching(attributes_of(wanted));
    g_variant_unref(wanted);
    // The second list is for locked items and stays empty, since nothing here is ever locked.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@ao)", paths(found), paths({})));
  } else if (method == "Unlock") {
    GVariant* asked = g_variant_get_child_value(parameters, 0);
    // The requested paths are reported as unlocked without a look at items; "/" means that no
    // prompt is needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@o)", asked, g_variant_new_object_path("/")));
  } else if (method == "GetSecrets") {
    GVariantIter* asked = nullptr;
    const gchar* session = nullptr;
    g_variant_get(parameters, "(ao&o)", &asked, &session);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
    const gchar* path = nullptr;
    while (g_variant_iter_next(asked, "&o", &path)) {
      const auto it = items.find(path);
      // An unknown path is left out instead of failing the call: two paths asked for, one of them
      // known, give a reply with one entry.
      if (it == items.end()) continue;
      // The bytes are copied into a new floating variant, which the builder takes over, so it is
      // not released here.
      GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, it->second.value.data(), it->second.value.size(),
                                                  sizeof(char));
      // A plain session's secrets carry no parameters.
      GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, sizeof(char));
      g_variant_builder_add(&builder, "{o(o@ay@ays)}", path, session, parameters, value, "text/plain");
    }
    // The ao format made g_variant_get allocate this iterator, so it has to be freed; session is
    // only borrowed from the parameters.
    g_variant_iter_free(asked);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
  } else if (method == "ReadAlias") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollectionPath));
  } else if (method == "CreateCollection") {
    // The one collection already answers to every alias: it is given, without asking the user.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", kCollectionPath, "/"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
  }
}

// Serves the collection's own path and the default alias alike, both working on the same items.
void collection_call(GDBusMethodInvocation* invocation, const std::string& method, GVariant* parameters) {
  if (method == "CreateItem") {
    GVariant* properties = nullptr;
    gboolean replace = FALSE;
    GVariant* secret = nullptr;
    // The @ formats hand over references to properties and secret, which are released below once
    // their contents have been copied out.
    g_variant_get(parameters, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);
    Item item;
    // If the property is absent or of another type, the item is stored without attributes.
    if (GVariant* attributes =
            g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"))) {
      item.attributes = attributes_of(attributes);
      g_variant_unref(attributes);
    }
    // The secret holds session, parameters, value and content type in that order, so index 2 is
    // the value.
    GVariant* value = g_variant_get_child_value(secret, 2);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &size, sizeof(char)));
    item.value.assign(bytes, size);
    g_variant_unref(value);
    g_variant_unref(secret);
    g_variant_unref(properties);
    // Looked up before the new item is stored, as afterwards it would match itself.
    const auto same = matching(item.attributes);
    std::string path;
    if (replace && !same.empty()) {
      // Reusing the path overwrites the stored item and leaves items_made alone. Among several
      // matches the first in path order is taken.
      path = same.front();
    } else {
      path = std::string(kCollectionPath) + "/i" + std::to_string(++items_made);
    }
    items[path] = std::move(item);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", path.c_str(), "/"));
  } else if (method == "SearchItems") {
    GVariant* wanted = g_variant_get_child_value(parameters, 0);
    const auto found = matching(attributes_of(wanted));
    g_variant_unref(wanted);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao)", paths(found)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
  }
}

void on_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  // Only the object path decides, so anything registered at another path is treated as the
  // collection.
  if (std::string(path) == kServicePath) {
    service_call(invocation, method, parameters);
  } else {
    collection_call(invocation, method, parameters);
  }
}

// Both interfaces share this getter. The property name alone tells them apart, which works because
// no name is declared in both.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**,
                      gpointer) {
  const std::string property = name;
  if (property == "Collections") return paths({kCollectionPath});
  if (property == "Items") {
    std::vector<std::string> all;
    for (const auto& entry : items) all.push_back(entry.first);
    return paths(all);
  }
  if (property == "Label") return g_variant_new_string("Login");
  if (property == "Locked") return g_variant_new_boolean(FALSE);
  (void)path;
  return nullptr;
}

// Every call, properties included, is held unanswered for as long as the service runs.
GDBusMessage* hold_every_call(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  // Replies must pass, or the RequestName call in main would get no answer and "ready" would not
  // be printed. Calls from the bus itself pass too. g_strcmp0 copes with a message that has no
  // sender.
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") != 0) {
    // The filter owns the message, so a dropped one is released here. Returning null also keeps
    // GDBus from sending its own error for an object that is not registered.
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  silent = argc > 1 && std::string(argv[1]) == "--silent";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  if (silent) {
    g_dbus_connection_add_filter(bus, hold_every_call, nullptr, nullptr);
  } else {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
    g_dbus_connection_register_object(bus, kServicePath, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    for (const char* collection : {kCollectionPath, kDefaultAliasPath}) {
      g_dbus_connection_register_object(bus, collection, node->interfaces[1], &vtable, nullptr, nullptr, nullptr);
    }
  }
  // The objects or the filter are in place before the name is requested, so a client that finds
  // the name meets the intended behaviour. The synchronous call does not need the main loop to be
  // running.
  GVariant* owned =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (owned == nullptr) {
    std::fprintf(stderr, "the name was not given: %s\n", error->message);
    return 1;
  }
  g_variant_unref(owned);
  std::printf("ready\n");
  // Into a pipe stdout is buffered in blocks, and the loop below does not return, so without the
  // flush a waiting test would not see the line.
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Nothing quits the loop: the process runs until it is killed or the session bus closes, which
  // ends it because shared bus connections exit on close by default.
  g_main_loop_run(loop);
  return 0;
}
