// A desktop portal for tests: owns org.freedesktop.portal.Desktop on the session bus and offers
// GlobalShortcuts, RemoteDesktop and its Clipboard as their published interfaces describe them. Each long call
// returns a Request object's path and answers through that object's Response signal; sessions are
// Session objects. Every call is appended to a file, one JSON object a line. Prints "ready" once it
// owns the name.
//
// Options: --no-shortcuts / --no-remote-desktop / --no-clipboard leave an interface out; --bound lists the shortcuts
// as bound already; --refuse=N answers the remote desktop Start with response N.
// Test control: org.ferrowhistle.test.PortalStandin.Activate(s id) sends Activated then Deactivated;
// Copy(s type, s data) plays another program copying; Paste(s type) another program pasting, whose
// data is recorded with SelectionWriteDone.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// main picks these interfaces by position, 0 to 3 in the order below, so moving one means changing
// the indexes there. GDBus turns away undeclared methods and wrong argument types, so the handlers
// unpack parameters without checking them.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Clipboard">
    <method name="RequestClipboard"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/></method>
    <method name="SetSelection"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/></method>
    <method name="SelectionWrite">
      <arg type="o" direction="in"/><arg type="u" direction="in"/><arg type="h" direction="out"/>
    </method>
    <method name="SelectionWriteDone">
      <arg type="o" direction="in"/><arg type="u" direction="in"/><arg type="b" direction="in"/>
    </method>
    <method name="SelectionRead">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
    <signal name="SelectionOwnerChanged"><arg type="o"/><arg type="a{sv}"/></signal>
    <signal name="SelectionTransfer"><arg type="o"/><arg type="s"/><arg type="u"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.ferrowhistle.test.PortalStandin">
    <method name="Activate"><arg type="s" direction="in"/></method>
    <method name="Copy"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Paste"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

constexpr const char* kRequestInterface = R"xml(<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
  </interface>
</node>)xml";

constexpr const char* kSessionInterface = R"xml(<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// State shared by the handlers. main fills it before the loop runs, and after that only callbacks
// on that one loop change it, so there is no lock.
struct Standin {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* requests = nullptr;
  GDBusNodeInfo* sessions = nullptr;
  std::string record_path;
  bool bound = false;
  // The response code that Start answers with. 0 means success, so it also stands for no refusal.
  unsigned refuse = 0;
  unsigned tokens_given = 0;
  std::string shortcut_session;                        // the last global shortcuts session
  // Sorted by id, which fixes the order of the lists sent back. Binding a known id again replaces
  // its description, and nothing removes an entry.
  std::map<std::string, std::string> bound_shortcuts;  // id -> description
  bool clipboard_offered = true;
  // Set by RequestClipboard and never cleared. Copy, Paste and SetSelection put this path in their
  // signals, so a session has to call RequestClipboard before them.
  std::string clipboard_session;              // the remote desktop session that asked for the clipboard
  std::map<std::string, std::string> copied;  // another program's clipboard: type -> data
  guint32 next_serial = 0;
  // Each entry lives from SelectionWrite to SelectionWriteDone, which reads the descriptor to its
  // end and closes it.
  std::map<guint32, int> pastes;  // serial -> the read end the paste's data arrives on
} standin;

// The file is opened and closed for each line, so a test can read the line once the call has
// returned. dump escapes line breaks inside strings, which keeps an object on one line.
void record(const nlohmann::json& line) { std::ofstream(standin.record_path, std::ios::app) << line.dump() << '\n'; }

// Turns a unique bus name into a path element: ":1.42" loses its colon and becomes "1_42". A
// client can work out the same element from its own name.
std::string sender_element(const char* sender) {
  std::string element = sender;
  if (!element.empty() && element.front() == ':') element.erase(0, 1);
  for (char& c : element) {
    if (c == '.') c = '_';
  }
  return element;
}

// Gives an empty string when the key is missing or holds another type. The result is a copy, so it
// outlives options.
std::string option_string(GVariant* options, const char* key) {
  const gchar* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

// Serves both Request and Session objects, which is why the record takes the interface name from
// the call. Closing only leaves a record: a session object stays registered.
void on_plain_close(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar*, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer) {
  record({{"call", std::string(interface) + ".Close"}, {"path", path}});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::string new_session(const char* sender, GVariant* options) {
  // For sender ":1.42" and token "abc" the path ends in "/session/1_42/abc". The caller has to
  // supply the token, since a path that ends in a slash is not a valid object path.
  const std::string path =
      std::string(kPath) + "/session/" + sender_element(sender) + "/" + option_string(options, "session_handle_token");
  static const GDBusInterfaceVTable vtable{on_plain_close, nullptr, nullptr, {}};
  g_dbus_connection_register_object(standin.bus, path.c_str(), standin.sessions->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  return path;
}

// Returns the Request's path to the caller, then answers on it once the reply is out.
void answer_through_request(GDBusMethodInvocation* invocation, GVariant* options, unsigned code, GVariant* results) {
  // A client that knows its bus name and token can work out this path and subscribe to Response
  // before it calls, so the answer cannot slip past it. The sender is read here because the reply
  // below uses up the invocation.
  const std::string path = std::string(kPath) + "/request/" +
                           sender_element(g_dbus_method_invocation_get_sender(invocation)) + "/" +
                           option_string(options, "handle_token");
  static const GDBusInterfaceVTable vtable{on_plain_close, nullptr, nullptr, {}};
  const guint object = g_dbus_connection_register_object(standin.bus, path.c_str(), standin.requests->interfaces[0],
                                                         &vtable, nullptr, nullptr, nullptr);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  struct Answer {
    std::string path;
    guint object;
    GVariant* response;
  };
  // Sinking the reference makes answer the owner of the tuple, which in turn takes over the
  // floating results. Path and object id are stored too, as the locals are gone when the idle
  // callback runs.
  auto* answer = new Answer{path, object, g_variant_ref_sink(g_variant_new("(u@a{sv})", code, results))};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        g_dbus_connection_emit_signal(standin.bus, nullptr, answer->path.c_str(), "org.freedesktop.portal.Request",
                                      "Response", answer->response, nullptr);
        // A Request answers once, so its object goes right after the signal. A later call may then
        // use the same token again.
        g_dbus_connection_unregister_object(standin.bus, answer->object);
        g_variant_unref(answer->response);
        delete answer;
        // Keeps the callback from running again with the deleted answer.
        return G_SOURCE_REMOVE;
      },
      answer);
}

// Returns a floating value, which the container it is added to takes over. The explicit type below
// lets the list be empty while nothing is bound.
GVariant* bound_list() {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& [id, description] : standin.bound_shortcuts) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description.c_str()));
    // The desktop's own choice, unlike the preferred trigger, so that the tests see whose it is.
    const std::string trigger = "Alt+" + id;
    g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &properties);
  }
  return g_variant_builder_end(&list);
}

// ListShortcuts and BindShortcuts both answer with this, so a client gets the full set in the same
// shape from either.
GVariant* shortcuts_result() {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&results, "{sv}", "shortcuts", bound_list());
  return g_variant_builder_end(&results);
}

// An array without elements needs its element type stated. A new value is made for each use
// because the tuple it goes into takes over the floating reference.
GVariant* empty_results() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// The options sit at a different argument position in each method: 0, 1 and 3. They are released
// only after answer_through_request has read the handle token from them.
void global_shortcuts_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const char* sender = g_dbus_method_invocation_get_sender(invocation);
  if (method == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    // A later session takes the place of this one as the target of Activate.
    standin.shortcut_session = new_session(sender, options);
    record({{"call", "GlobalShortcuts.CreateSession"}});
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(standin.shortcut_session.c_str()));
    answer_through_request(invocation, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
  } else if (method == "ListShortcuts") {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    record({{"call", "GlobalShortcuts.ListShortcuts"}});
    answer_through_request(invocation, options, 0, shortcuts_result());
    g_variant_unref(options);
  } else if (method == "BindShortcuts") {
    GVariant* list = g_variant_get_child_value(parameters, 1);
    GVariant* options = g_variant_get_child_value(parameters, 3);
    nlohmann::json shortcuts = nlohmann::json::array();
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    // id is borrowed from the list, but each turn hands over a new reference to properties, which
    // is released at the end of that turn.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      const std::string description = option_string(properties, "description");
      shortcuts.push_back({{"id", id},
                           {"description", description},
                           {"preferred_trigger", option_string(properties, "preferred_trigger")}});
      standin.bound_shortcuts[id] = description;
      g_variant_unref(properties);
    }
    // The record holds just the shortcuts of this call, while the answer lists everything bound:
    // started with --bound, a call with one new id records one and is answered with three.
    record({{"call", "GlobalShortcuts.BindShortcuts"}, {"shortcuts", shortcuts}});
    answer_through_request(invocation, options, 0, shortcuts_result());
    g_variant_unref(options);
    g_variant_unref(list);
  }
}

// CreateSession, SelectDevices and Start answer through a Request, while the two key methods reply
// at once. The order of the steps is not enforced and session paths are not compared, so a test
// has to judge the sequence from the record.
void remote_desktop_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const char* sender = g_dbus_method_invocation_get_sender(invocation);
  if (method == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string session = new_session(sender, options);
    record({{"call", "RemoteDesktop.CreateSession"}});
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    answer_through_request(invocation, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
  } else if (method == "SelectDevices") {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    // Zero stays when the caller leaves the option out, so the record shows a missing option and
    // an explicit 0 alike.
    guint32 types = 0;
    guint32 persist = 0;
    g_variant_lookup(options, "types", "u", &types);
    g_variant_lookup(options, "persist_mode", "u", &persist);
    record({{"call", "RemoteDesktop.SelectDevices"},
            {"types", types},
            {"persist_mode", persist},
            {"restore_token", option_string(options, "restore_token")}});
    answer_through_request(invocation, options, 0, empty_results());
    g_variant_unref(options);
  } else if (method == "Start") {
    GVariant* options = g_variant_get_child_value(parameters, 2);
    record({{"call", "RemoteDesktop.Start"}});
    // A refusal carries no results and uses up no token. With --refuse=1 the client sees response
    // 1 and an empty dictionary.
    if (standin.refuse != 0) {
      answer_through_request(invocation, options, standin.refuse, empty_results());
    } else {
      // The number rises with each Start that is granted, restore-1 and then restore-2, so a test
      // can tell a fresh token from one the client sent back.
      const std::string token = "restore-" + std::to_string(++standin.tokens_given);
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
      g_variant_builder_add(&results, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
      // RequestClipboard has to come before Start for this to be set. Otherwise the key is left
      // out rather than sent as false.
      if (!standin.clipboard_session.empty()) {
        g_variant_builder_add(&results, "{sv}", "clipboard_enabled", g_variant_new_boolean(TRUE));
      }
      answer_through_request(invocation, options, 0, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
  } else if (method == "NotifyKeyboardKeycode" || method == "NotifyKeyboardKeysym") {
    const gchar* session = nullptr;
    gint32 code = 0;
    guint32 state = 0;
    g_variant_get(parameters, "(&oa{sv}iu)", &session, nullptr, &code, &state);
    record({{"call", "RemoteDesktop." + method}, {"session", session}, {"code", code}, {"state", state}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// The flag tells a client whether the change was its own doing: SetSelection passes true and Copy
// passes false.
void owner_changed(const std::vector<std::string>& types, bool session_is_owner) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& type : types) g_variant_builder_add(&list, "s", type.c_str());
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "mime_types", g_variant_builder_end(&list));
  g_variant_builder_add(&options, "{sv}", "session_is_owner", g_variant_new_boolean(session_is_owner));
  g_dbus_connection_emit_signal(standin.bus, nullptr, kPath, "org.freedesktop.portal.Clipboard",
                                "SelectionOwnerChanged",
                                g_variant_new("(oa{sv})", standin.clipboard_session.c_str(), &options), nullptr);
}

// Answers with one end of a new pipe as the call's file.
void return_file(GDBusMethodInvocation* invocation, int fd) {
  GUnixFDList* files = g_unix_fd_list_new();
  // The list keeps a duplicate of fd, so the original is closed right after. For SelectionWrite,
  // an original left open would keep the pipe from reaching its end, and the read loop in
  // SelectionWriteDone would hang.
  const gint index = g_unix_fd_list_append(files, fd, nullptr);
  ::close(fd);
  // The h value is an index into the list, here 0, not a descriptor number.
  g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), files);
  g_object_unref(files);
}

// Data moves two ways. After Copy announces a type, the client fetches the data with
// SelectionRead. After SetSelection, a Paste asks the client for data, which it delivers through
// SelectionWrite and SelectionWriteDone. These methods reply directly, without a Request.
void clipboard_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (method == "RequestClipboard") {
    const gchar* session = nullptr;
    g_variant_get(parameters, "(&o@a{sv})", &session, nullptr);
    standin.clipboard_session = session;
    record({{"call", "Clipboard.RequestClipboard"}, {"session", session}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "SetSelection") {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    std::vector<std::string> types;
    const gchar** listed = nullptr;
    // This format allocates only the array. The strings still belong to options, so they are
    // copied before options is released, and g_free gets just the array.
    if (g_variant_lookup(options, "mime_types", "^a&s", &listed)) {
      for (const gchar** type = listed; *type != nullptr; ++type) types.emplace_back(*type);
      g_free(listed);
    }
    g_variant_unref(options);
    record({{"call", "Clipboard.SetSelection"}, {"mime_types", types}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // From here SelectionRead fails for every type until the next Copy.
    standin.copied.clear();
    owner_changed(types, true);
  } else if (method == "SelectionWrite") {
    guint32 serial = 0;
    g_variant_get(parameters, "(&ou)", nullptr, &serial);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed", "no pipe");
      return;
    }
    // The read end stays here under the serial and the caller gets the write end, so the data can
    // be collected when SelectionWriteDone names the same serial.
    standin.pastes[serial] = ends[0];
    return_file(invocation, ends[1]);
  } else if (method == "SelectionWriteDone") {
    guint32 serial = 0;
    gboolean success = FALSE;
    g_variant_get(parameters, "(&oub)", nullptr, &serial, &success);
    std::string data;
    // An unknown serial is recorded with empty data. For a known one the loop runs to end of file,
    // which comes only when the write end is closed everywhere; until then the read blocks the
    // whole service.
    if (const auto found = standin.pastes.find(serial); found != standin.pastes.end()) {
      // The writer closed its end before saying it is done.
      char buffer[4096];
      for (ssize_t n; (n = ::read(found->second, buffer, sizeof buffer)) > 0;)
        data.append(buffer, static_cast<std::size_t>(n));
      ::close(found->second);
      standin.pastes.erase(found);
    }
    record({{"call", "Clipboard.SelectionWriteDone"}, {"success", success != FALSE}, {"data", data}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "SelectionRead") {
    const gchar* type = nullptr;
    g_variant_get(parameters, "(&o&s)", nullptr, &type);
    record({{"call", "Clipboard.SelectionRead"}, {"mime_type", type}});
    const auto found = standin.copied.find(type);
    int ends[2];
    // The lookup is tested first, so no pipe is made for a type that was not copied.
    if (found == standin.copied.end() || ::pipe2(ends, O_CLOEXEC) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed", "no such type");
      return;
    }
    (void)!::write(ends[1], found->second.data(), found->second.size());
    ::close(ends[1]);
    // The write end is closed already, so the caller reads the data and then end of file. The data
    // went in before anyone could read, so it has to fit the pipe's buffer.
    return_file(invocation, ends[0]);
  }
}

// The registered interfaces share this handler, and the interface name picks the function. On the
// test interface GDBus lets through only its three declared methods, so the last branch is
// Activate.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = interface;
  if (name == "org.freedesktop.portal.GlobalShortcuts") {
    global_shortcuts_call(method, parameters, invocation);
  } else if (name == "org.freedesktop.portal.RemoteDesktop") {
    remote_desktop_call(method, parameters, invocation);
  } else if (name == "org.freedesktop.portal.Clipboard") {
    clipboard_call(method, parameters, invocation);
  } else if (std::string(method) == "Copy") {
    const gchar* type = nullptr;
    const gchar* data = nullptr;
    g_variant_get(parameters, "(&s&s)", &type, &data);
    // Replaces the whole map, so one type is on offer at a time.
    standin.copied = {{type, data}};
    // The signal goes out ahead of the reply, so it has been sent by the time a test sees Copy
    // return.
    owner_changed({type}, false);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::string(method) == "Paste") {
    const gchar* type = nullptr;
    g_variant_get(parameters, "(&s)", &type);
    // The first Paste sends serial 1. The client calls SelectionWrite with 1, writes, closes its
    // end and calls SelectionWriteDone with 1, which records the data. Paste itself returns
    // without waiting for any of this.
    g_dbus_connection_emit_signal(
        standin.bus, nullptr, kPath, "org.freedesktop.portal.Clipboard", "SelectionTransfer",
        g_variant_new("(osu)", standin.clipboard_session.c_str(), type, ++standin.next_serial), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&s)", &id);
    // Both signals carry the last shortcuts session, so one has to exist. The timestamp is written
    // as guint64 because the t format reads 64 bits from the variable arguments, where a plain 0
    // would be an int.
    for (const char* signal : {"Activated", "Deactivated"}) {
      g_dbus_connection_emit_signal(
          standin.bus, nullptr, kPath, "org.freedesktop.portal.GlobalShortcuts", signal,
          g_variant_new("(ost@a{sv})", standin.shortcut_session.c_str(), id, guint64{0}, empty_results()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// The one other property declared on the interfaces using this handler is version, so each of them
// reports version 2.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                      gpointer) {
  if (std::string(property) == "AvailableDeviceTypes") return g_variant_new_uint32(7);
  return g_variant_new_uint32(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: %s RECORD_FILE [--no-shortcuts] [--no-remote-desktop] [--no-clipboard] [--bound] [--refuse=N]\n",
        argv[0]);
    return 2;
  }
  standin.record_path = argv[1];
  bool shortcuts = true;
  bool remote_desktop = true;
  // Options may come in any order, and an unknown one is ignored.
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-shortcuts") shortcuts = false;
    if (option == "--no-remote-desktop") remote_desktop = false;
    if (option == "--no-clipboard") standin.clipboard_offered = false;
    if (option == "--bound") standin.bound = true;
    // rfind from position 0 tests for a prefix, and "--refuse=" has 9 characters: "--refuse=2"
    // leaves "2". Text that does not start with a number makes stoul throw, which ends the
    // program.
    if (option.rfind("--refuse=", 0) == 0) standin.refuse = static_cast<unsigned>(std::stoul(option.substr(9)));
  }
  if (standin.bound) {
    standin.bound_shortcuts = {{"toggle-recording", "Start and stop dictation"}, {"quick-recall", "Quick Recall"}};
  }
  GError* error = nullptr;
  standin.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (standin.bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  standin.requests = g_dbus_node_info_new_for_xml(kRequestInterface, nullptr);
  standin.sessions = g_dbus_node_info_new_for_xml(kSessionInterface, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
  // An interface left out is not registered at all, so GDBus answers calls to it with an error, as
  // on a desktop without it. Registration comes before the name is requested, so a client that
  // sees the name finds the objects.
  if (shortcuts) {
    g_dbus_connection_register_object(standin.bus, kPath, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  }
  if (remote_desktop) {
    g_dbus_connection_register_object(standin.bus, kPath, node->interfaces[1], &vtable, nullptr, nullptr, nullptr);
  }
  // The clipboard belongs to a remote desktop session, so --no-remote-desktop takes it away as
  // well.
  if (remote_desktop && standin.clipboard_offered) {
    g_dbus_connection_register_object(standin.bus, kPath, node->interfaces[2], &vtable, nullptr, nullptr, nullptr);
  }
  // Registered whatever the options say, so the test control can be reached in each setup.
  g_dbus_connection_register_object(standin.bus, kPath, node->interfaces[3], &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // If the name is taken already, the second callback runs instead of the first and the program
  // exits with 0 without having printed "ready".
  g_bus_own_name_on_connection(
      standin.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        // Output to a pipe is held in a buffer, so a test waiting for the line would not see it
        // without this.
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }, loop,
      nullptr);
  g_main_loop_run(loop);
  return 0;
}
