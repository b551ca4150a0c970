#pragma once
// Owning handles for the GLib values the desktop-bus code receives.
#include <glib-object.h>

#include <memory>

namespace ferrowhistle::platform::glib {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};

using Error = std::unique_ptr<GError, ErrorFree>;
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using String = std::unique_ptr<gchar, Free>;

// The error's message, or `fallback` when there is none.
inline const char* message(const Error& error, const char* fallback = "unknown") {
  return error && error->message ? error->message : fallback;
}

}  // namespace ferrowhistle::platform::glib
