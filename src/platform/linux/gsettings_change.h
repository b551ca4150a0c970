#pragma once
// One change of the desktop's GSettings, made from any thread. GLib's keyfile store (a desktop
// without dconf, or GSETTINGS_BACKEND=keyfile) is not safe across threads: the store every GSettings
// shares reads its file again on the main loop's thread whenever the file changes, and a read
// between two writes of another thread puts back the file as it was, dropping the writes since, or
// frees the settings that thread is writing into. A change gets a store of its own on the same file,
// read as the change starts and watched by nobody. dconf, safe across threads, is shared.
#include <gio/gio.h>

#include <string>

#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform {

class GSettingsChange {
 public:
  GSettingsChange();
  // Every GSettings of the change is released before the change ends.
  ~GSettingsChange();
  GSettingsChange(const GSettingsChange&) = delete;
  GSettingsChange& operator=(const GSettingsChange&) = delete;

  glib::Object<GSettings> settings(const char* schema) const;
  glib::Object<GSettings> settings(const char* schema, const std::string& path) const;
  // Returns once what was written is stored (dconf writes in the background).
  void sync() const;

 private:
  // This thread's context while the change lasts, which no loop runs: the own store's watch of its
  // file reports there, to nobody.
  GMainContext* unwatched_;
  glib::Object<GSettingsBackend> store_;
};

}  // namespace ferrowhistle::platform
