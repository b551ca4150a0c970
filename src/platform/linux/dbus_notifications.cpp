/*
 * Shows a notice by calling the session bus's notification service twice: once to learn whether
 * the body is read as markup, then to send the notice itself. One deadline, set when show begins,
 * covers both calls, so a slow first answer shortens the time for the second. Failure details go
 * to the log, while the caller gets one fixed sentence.
 */
#include "platform/linux/dbus_notifications.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::notifications"};
// A service that has not taken the notice in this time, all its calls together, is not going to
// show it.
constexpr std::chrono::milliseconds kNoticeDeadline{3000};
constexpr std::string_view kNotShown = "The notification could not be shown: no notification service answered.";

using Deadline = std::chrono::steady_clock::time_point;

// Gives a null answer and fills `error` when the call fails or the answer is not of type `reply`.
// If the first call used 1200 of the 3000 ms, the second gets about 1800. Floating `arguments` are
// taken over by the call, so callers do not release them.
glib::Variant call(GDBusConnection* bus, Deadline deadline, const char* method, GVariant* arguments,
                   const GVariantType* reply, glib::Error& error) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // At least a millisecond: a timeout of 0 would mean the library's own default.
  const int timeout = static_cast<int>(std::max<std::int64_t>(1, left.count()));
  GError* raw = nullptr;
  glib::Variant answer(g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", method,
      arguments, reply, G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &raw));
  error.reset(raw);
  return answer;
}

// Whether the service reads the body as markup, where "&" and "<" must be escaped.
bool reads_markup(GDBusConnection* bus, Deadline deadline) {
  glib::Error error;
  const glib::Variant reply = call(bus, deadline, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), error);
  // Without an answer the body goes out unescaped, and the notice is still tried with whatever
  // time remains.
  if (!reply) return false;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  // "&s" lends a string owned by the reply, so nothing is freed per round; the iterator itself was
  // allocated by g_variant_get and must be freed.
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") markup = true;
  }
  g_variant_iter_free(capabilities);
  return markup;
}

}  // namespace

DbusNotifications::DbusNotifications(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

std::expected<void, std::string> DbusNotifications::show(const Notice& notice) {
  const Deadline deadline = std::chrono::steady_clock::now() + kNoticeDeadline;
  GError* raw = nullptr;
  const glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  glib::Error error(raw);
  if (!bus) {
    kLog.warn("notification not shown, no session bus: {}", glib::message(error));
    return std::unexpected(std::string(kNotShown));
  }
  // g_variant_new below consumes the builder's contents, so a return added before it would have to
  // clear the builder.
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!desktop_entry_.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  }
  // The bus carries only valid UTF-8.
  const glib::String title(g_utf8_make_valid(notice.title.c_str(), static_cast<gssize>(notice.title.size())));
  glib::String body(g_utf8_make_valid(notice.body.c_str(), static_cast<gssize>(notice.body.size())));
  // Escaping comes after the UTF-8 repair because it expects valid text. The new string is made
  // before reset frees the old one.
  if (reads_markup(bus.get(), deadline)) body.reset(g_markup_escape_text(body.get(), -1));
  const gchar* const no_actions[] = {nullptr};
  // The 0 replaces no earlier notice, the empty string names no icon, and -1 leaves the display
  // time to the service.
  GVariant* arguments =
      g_variant_new("(susss^asa{sv}i)", app_name_.c_str(), 0u, "", title.get(), body.get(), no_actions, &hints, -1);
  if (!call(bus.get(), deadline, "Notify", arguments, G_VARIANT_TYPE("(u)"), error)) {
    kLog.warn("notification not shown: {}", glib::message(error));
    return std::unexpected(std::string(kNotShown));
  }
  return {};
}

}  // namespace ferrowhistle::platform
