// A program on the accessibility bus for tests, answering the accessibility calls itself so that
// it can misbehave as no toolkit would. Registers with the accessibility registry and prints
// "ready". Its application has one active window, whose children depend on MODE:
//   field   one focused, editable text field holding TEXT, which may be edited from outside
//   many    200,000 claimed children, each an empty object that answers at once
//   silent  30 children that never answer anything
//   flood   a focused field that claims 100 characters and sends 30 MB for them
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// A plain C string, since main passes it straight to GLib; the two below are only compared or
// copied into a std::string first.
constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
constexpr std::string_view kWindow = "/org/a11y/atspi/accessible/window";
constexpr std::string_view kChildPrefix = "/org/a11y/atspi/accessible/child/";
// AT-SPI's state bits and roles, as the bus carries them.
constexpr guint32 kActive = 1U << 1;
constexpr guint32 kEditable = 1U << 7;
constexpr guint32 kFocusable = 1U << 11;
constexpr guint32 kFocused = 1U << 12;
constexpr guint32 kShowing = 1U << 25;
constexpr guint32 kRoleApplication = 75;
constexpr guint32 kRoleFrame = 23;
constexpr guint32 kRoleEntry = 79;
constexpr guint32 kRolePanel = 39;

// main sets both strings before it installs the filter. After that only answer and its helpers use
// them, on GDBus's worker thread, so a new use on the main thread would need a lock.
std::string mode;
std::string text;

// Only a claimed number: no child objects exist, and answer works out each reply from the path it
// is asked about.
int window_children() {
  if (mode == "many") return 200'000;
  if (mode == "silent") return 30;
  return 1;
}

bool is_field(std::string_view path) {
  return (mode == "field" || mode == "flood") && path == std::string(kChildPrefix) + "0";
}

// AT-SPI sends a state set as two 32-bit words, low word first. The states used here are below bit
// 32, so the second word is 0. GLib copies the array, so it may be a local.
GVariant* states(guint32 low) {
  const guint32 words[2] = {low, 0};
  return g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, words, 2, sizeof(guint32));
}

// An AT-SPI object reference is a bus name and a path. The copy into a std::string gives GLib the
// terminating zero that a string_view does not promise.
GVariant* ref(GDBusConnection* bus, std::string_view path) {
  return g_variant_new("(so)", g_dbus_connection_get_unique_name(bus), std::string(path).c_str());
}

// The reply's body, or nullptr to leave the call unanswered.
GVariant* answer(GDBusConnection* bus, std::string_view path, std::string_view interface, std::string_view method,
                 GVariant* args, bool& handled) {
  handled = true;
  const bool root = path == kRoot;
  const bool window = path == kWindow;
  const bool field = is_field(path);
  // Stands before the method checks so that property reads on a child go unanswered too. The root
  // and the window still reply, so a client gets as far as the children and then waits for its own
  // timeout.
  if (path.starts_with(kChildPrefix) && mode == "silent") {
    handled = false;
    return nullptr;
  }
  if (interface == "org.freedesktop.DBus.Properties" && method == "Get") {
    const gchar* property = nullptr;
    // The interface argument is skipped, so properties are matched by name alone. "&s" borrows the
    // string from args, which must outlive its use.
    g_variant_get(args, "(&s&s)", nullptr, &property);
    const std::string_view name = property;
    if (name == "ChildCount") {
      return g_variant_new("(v)", g_variant_new_int32(root ? 1 : window ? window_children() : 0));
    }
    if (name == "CharacterCount") {
      // Counted in characters, not bytes: "ü€" gives 2 though it takes 5 bytes.
      return g_variant_new(
          "(v)", g_variant_new_int32(mode == "flood" ? 100 : static_cast<gint32>(g_utf8_strlen(text.c_str(), -1))));
    }
    if (name == "CaretOffset") {
      return g_variant_new("(v)", g_variant_new_int32(static_cast<gint32>(g_utf8_strlen(text.c_str(), -1))));
    }
    return g_variant_new("(v)", g_variant_new_string(""));
  }
  // From here on only the method's name is matched; the interface is not looked at.
  if (method == "GetState") {
    const guint32 low = root     ? 0
                        : window ? kActive | kShowing
                        : field  ? kFocused | kFocusable | kEditable | kShowing
                                 : kShowing;
    return g_variant_new("(@au)", states(low));
  }
  if (method == "GetRole")
    return g_variant_new("(u)", root ? kRoleApplication : window ? kRoleFrame : field ? kRoleEntry : kRolePanel);
  if (method == "GetInterfaces") {
    const gchar* plain[] = {"org.a11y.atspi.Accessible", nullptr};
    const gchar* editable[] = {"org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "org.a11y.atspi.EditableText",
                               nullptr};
    // Only the field lists the text interfaces, which is how a client learns that it can read and
    // edit it.
    return g_variant_new("(^as)", field ? editable : plain);
  }
  if (method == "GetChildAtIndex") {
    gint32 index = 0;
    g_variant_get(args, "(i)", &index);
    if (root) return g_variant_new("(@(so))", ref(bus, kWindow));
    // The index is not compared with ChildCount: 41 simply becomes the path ending in child/41.
    return g_variant_new("(@(so))", ref(bus, std::string(kChildPrefix) + std::to_string(index)));
  }
  if (method == "GetText") {
    gint32 start = 0;
    gint32 end = 0;
    g_variant_get(args, "(ii)", &start, &end);
    // The requested range is ignored, so even a client that limits its request to the claimed
    // count receives the whole flood.
    if (mode == "flood") return g_variant_new("(s)", std::string(30'000'000, 'x').c_str());
    // Offsets arrive in characters and are turned into byte positions. They are not checked, so
    // callers must keep 0 <= start <= end <= the character count.
    const gchar* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return g_variant_new("(s)", std::string(from, to).c_str());
  }
  if (method == "GetNSelections") return g_variant_new("(i)", 0);
  if (method == "DeleteText") {
    gint32 start = 0;
    gint32 end = 0;
    g_variant_get(args, "(ii)", &start, &end);
    // Both byte positions are taken before the erase changes the text. For "Héllo", deleting 1 to
    // 2 gives bytes 1 to 3, which removes the two-byte é and leaves "Hllo".
    const auto from = g_utf8_offset_to_pointer(text.c_str(), start) - text.c_str();
    const auto to = g_utf8_offset_to_pointer(text.c_str(), end) - text.c_str();
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    return g_variant_new("(b)", TRUE);
  }
  return g_variant_new("()");
}

// GDBus hands the filter ownership of the message: returning it passes it on, while returning
// nullptr means it was consumed and must be released here.
GDBusMessage* on_message(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer) {
  // Replies have to pass through, or main's synchronous Embed call would never see its answer.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  const gchar* path = g_dbus_message_get_path(message);
  if (path == nullptr || !std::string_view(path).starts_with("/org/a11y/atspi/accessible/")) return message;
  bool handled = false;
  // A D-Bus call may leave out its interface, which then becomes an empty string.
  GVariant* body = answer(bus, path, g_dbus_message_get_interface(message) ? g_dbus_message_get_interface(message) : "",
                          g_dbus_message_get_member(message), g_dbus_message_get_body(message), handled);
  if (handled) {
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    // The reply takes over the floating body, so only the reply is released below.
    g_dbus_message_set_body(reply, body);
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
  }
  // Reached without a reply in the silent case too. Consuming the message keeps GDBus from sending
  // an error of its own, which would end the caller's wait.
  g_object_unref(message);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s field TEXT | many | silent | flood\n", argv[0]);
    return 2;
  }
  mode = argv[1];
  if (argc > 2) text = argv[2];
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (session == nullptr) return 1;
  // The accessibility bus is separate from the session bus, which only gives out its address.
  GVariant* address =
      g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  if (address == nullptr) {
    std::fprintf(stderr, "no accessibility bus: %s\n", error->message);
    return 1;
  }
  const gchar* bus_address = nullptr;
  // Borrowed from address, which therefore has to stay alive until the connection is made.
  g_variant_get(address, "(&s)", &bus_address);
  // The message-bus flag makes GDBus say Hello to the bus, which assigns the unique name that ref
  // and Embed send.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "the accessibility bus refused: %s\n", error->message);
    return 1;
  }
  // Installed before Embed, because the registry and its clients may call the root as soon as it
  // is registered.
  g_dbus_connection_add_filter(bus, on_message, nullptr, nullptr);
  GVariant* embedded =
      g_dbus_connection_call_sync(bus, "org.a11y.atspi.Registry", kRoot, "org.a11y.atspi.Socket", "Embed",
                                  g_variant_new("((so))", g_dbus_connection_get_unique_name(bus), kRoot), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  if (embedded == nullptr) {
    std::fprintf(stderr, "the registry refused: %s\n", error->message);
    return 1;
  }
  std::printf("ready\n");
  // Output to a pipe is buffered, and the process does not exit by itself, so without the flush a
  // waiting test would not see the line.
  std::fflush(stdout);
  // Nothing quits this loop; it keeps the process alive while the worker thread answers calls,
  // until the program is ended from outside.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
