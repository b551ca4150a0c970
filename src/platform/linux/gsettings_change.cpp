#include "platform/linux/gsettings_change.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

namespace ferrowhistle::platform {

GSettingsChange::GSettingsChange() : unwatched_(g_main_context_new()) {
  // The shared store is made, where it is not yet, before this thread's context is pushed: it
  // watches its file from the main loop for the program's whole run.
  glib::Object<GSettingsBackend> shared(g_settings_backend_get_default());
  g_main_context_push_thread_default(unwatched_);
  const GType keyfile = g_type_from_name("GKeyfileSettingsBackend");
  if (keyfile == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(shared.get(), keyfile)) {
    store_ = std::move(shared);
    return;
  }
  gchar* file = nullptr;
  g_object_get(shared.get(), "filename", &file, nullptr);
  const glib::String owned(file);
  if (owned) {
    store_.reset(g_keyfile_settings_backend_new(owned.get(), "/", nullptr));
  } else {
    store_ = std::move(shared);
  }
}

GSettingsChange::~GSettingsChange() {
  store_.reset();
  g_main_context_pop_thread_default(unwatched_);
  g_main_context_unref(unwatched_);
}

glib::Object<GSettings> GSettingsChange::settings(const char* schema) const {
  return glib::Object<GSettings>(g_settings_new_with_backend(schema, store_.get()));
}

glib::Object<GSettings> GSettingsChange::settings(const char* schema, const std::string& path) const {
  return glib::Object<GSettings>(g_settings_new_with_backend_and_path(schema, store_.get(), path.c_str()));
}

void GSettingsChange::sync() const { g_settings_sync(); }

}  // namespace ferrowhistle::platform
