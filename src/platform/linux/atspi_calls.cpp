#include "platform/linux/atspi_calls.h"

#include <algorithm>

namespace ferrowhistle::platform::atspi {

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

}  // namespace ferrowhistle::platform::atspi
