/*
 * Adds the program's shortcuts to GNOME's custom keybindings and changes the commands of those it
 * added before. An object comes only from open, which checks that the schemas exist, so the other
 * calls can use them directly. Both add and move_commands hold one mutex and work through a
 * GSettingsChange from reading the list to the last write. The former writes new entries and then
 * the list that names them; the latter rewrites single commands and leaves the list as it is.
 */
#include "platform/linux/gnome_custom_shortcuts.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/log.h"
#include "platform/linux/glib_handles.h"
#include "platform/linux/gsettings_change.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::custom_shortcuts"};
constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
// This schema has no fixed place: it is opened with an entry's path, while the one above is opened
// without.
constexpr const char* kCustomKeybindingSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";
constexpr std::string_view kCustomFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Where the program adds its entries, inside the folder above.
constexpr std::string_view kOwnPathStart = "ferrowhistle-";
constexpr std::string_view kNotChanged = "Your desktop's keyboard settings could not be changed.";
// One change of the list at a time within the program.
std::mutex custom_list_changing;

// One keybinding as read from or written to the settings. An empty binding means that no key
// starts the command.
struct CustomEntry {
  std::string path;
  std::string name;
  std::string command;
  std::string binding;
};

// GSettings ends the whole program when asked for a schema that is not installed, so this looks
// first. The source is borrowed from GLib, but the schema found is a reference of our own and has
// to be released.
bool schema_installed(const char* id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (schema == nullptr) return false;
  const bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return has;
}

std::string string_of(GSettings* settings, const char* key) {
  const glib::String value(g_settings_get_string(settings, key));
  return value ? value.get() : "";
}

CustomEntry read_custom_entry(const GSettingsChange& change, const std::string& path) {
  const glib::Object<GSettings> settings = change.settings(kCustomKeybindingSchema, path);
  return {path, string_of(settings.get(), "name"), string_of(settings.get(), "command"),
          string_of(settings.get(), "binding")};
}

// Bindings compare without regard to case: "<Control><Shift>V" is "<control><shift>v".
bool same_binding(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts are needed since std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A path of the program's own that neither the list nor a left-over entry uses.
std::string free_path(const GSettingsChange& change, const std::string& slug, const std::vector<std::string>& listed) {
  // For the slug "quick-recall" the tries end in "ferrowhistle-quick-recall/", then
  // "ferrowhistle-quick-recall-2/", and so on.
  for (int n = 1;; ++n) {
    const std::string path = n > 1 ? fmt::format("{}ferrowhistle-{}-{}/", kCustomFolder, slug, n)
                                   : fmt::format("{}ferrowhistle-{}/", kCustomFolder, slug);
    if (std::find(listed.begin(), listed.end(), path) != listed.end()) continue;
    // An entry taken off the list can still have its values stored. Only a path where all three
    // read as empty is used, so such values are not overwritten.
    const CustomEntry left = read_custom_entry(change, path);
    if (left.name.empty() && left.command.empty() && left.binding.empty()) return path;
  }
}

std::vector<std::string> listed_custom_paths(GSettings* list) {
  std::vector<std::string> paths;
  gchar** listed = g_settings_get_strv(list, kListKey);
  for (gchar** path = listed; path != nullptr && *path != nullptr; ++path) paths.emplace_back(*path);
  g_strfreev(listed);
  return paths;
}

bool program_own_path(std::string_view path) {
  // The first test also guards substr, which throws when the path is shorter than the folder.
  return path.starts_with(kCustomFolder) && path.substr(kCustomFolder.size()).starts_with(kOwnPathStart);
}

// Turns a name into lower-case letters and digits with single dashes between: "Quick  Recall!"
// becomes "quick-recall". Dashes are never put first, and one left at the end is taken off.
std::string slug_of(const std::string& name) {
  std::string slug;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

}  // namespace

std::unique_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::open(std::string_view current_desktop) {
  // A list such as "ubuntu:GNOME".
  bool gnome = false;
  // For "ubuntu:GNOME" the pieces are 0 to 6 and 7 to 12; start then becomes 13 and the loop ends.
  // A piece has to match whole, so "GNOME-Classic" alone does not count.
  for (std::size_t start = 0; start <= current_desktop.size();) {
    const std::size_t end = std::min(current_desktop.find(':', start), current_desktop.size());
    if (current_desktop.substr(start, end - start) == "GNOME") gnome = true;
    start = end + 1;
  }
  if (!gnome) return nullptr;
  if (!schema_installed(kMediaKeysSchema, kListKey) || !schema_installed(kCustomKeybindingSchema, "command")) {
    kLog.info("GNOME's custom shortcut settings are not installed");
    return nullptr;
  }
  return std::unique_ptr<GnomeCustomShortcuts>(new GnomeCustomShortcuts());
}

// Gives one result per shortcut, in the order asked, or an error at the first value that cannot be
// written.
std::expected<std::vector<CustomShortcutAdded>, std::string> GnomeCustomShortcuts::add(
    const std::vector<CustomShortcut>& shortcuts) {
  const std::lock_guard lock(custom_list_changing);
  const GSettingsChange change;
  // Declared after the change, so it is released before it, as GSettingsChange requires; the entry
  // settings in the loop are too.
  const glib::Object<GSettings> list = change.settings(kMediaKeysSchema);
  std::vector<std::string> paths = listed_custom_paths(list.get());
  std::vector<CustomEntry> entries;
  for (const std::string& path : paths) entries.push_back(read_custom_entry(change, path));

  std::vector<CustomShortcutAdded> added;
  for (const CustomShortcut& shortcut : shortcuts) {
    // The command decides whether a shortcut exists, so one the user renamed or gave another key
    // is not added twice.
    const auto there = std::find_if(entries.begin(), entries.end(),
                                    [&](const CustomEntry& e) { return e.command == shortcut.command; });
    if (there != entries.end()) {
      added.push_back({shortcut.name, CustomShortcutAdded::Outcome::AlreadyThere, shortcut.keys, ""});
      continue;
    }
    // Entries added earlier in this call are searched as well: of two new shortcuts with the same
    // binding, the second goes without a key.
    const auto owner = std::find_if(entries.begin(), entries.end(),
                                    [&](const CustomEntry& e) { return same_binding(e.binding, shortcut.binding); });
    const bool key_free = owner == entries.end();
    // Copied now, because the push_back below may move the entries and leave owner dangling.
    const std::string owner_name = key_free ? "" : owner->name;
    const std::string path = free_path(change, slug_of(shortcut.name), paths);
    const glib::Object<GSettings> entry = change.settings(kCustomKeybindingSchema, path);
    const std::string binding = key_free ? shortcut.binding : "";
    // A write is refused when the key is not writable, for example where an administrator has
    // locked it.
    if (!g_settings_set_string(entry.get(), "name", shortcut.name.c_str()) ||
        !g_settings_set_string(entry.get(), "command", shortcut.command.c_str()) ||
        !g_settings_set_string(entry.get(), "binding", binding.c_str())) {
      return std::unexpected(std::string(kNotChanged));
    }
    // Both lists grow at once, so the next shortcut sees this path as used and this command and
    // binding as present.
    paths.push_back(path);
    entries.push_back({path, shortcut.name, shortcut.command, binding});
    added.push_back({shortcut.name,
                     key_free ? CustomShortcutAdded::Outcome::Added : CustomShortcutAdded::Outcome::AddedWithoutKey,
                     shortcut.keys, owner_name});
  }
  // GSettings wants an array ended by a null pointer. The pointers borrow from paths, which must
  // not change until the list is written.
  std::vector<const gchar*> all;
  for (const std::string& path : paths) all.push_back(path.c_str());
  all.push_back(nullptr);
  if (!g_settings_set_strv(list.get(), kListKey, all.data())) return std::unexpected(std::string(kNotChanged));
  change.sync();
  return added;
}

std::expected<std::vector<std::string>, std::string> GnomeCustomShortcuts::move_commands(
    const std::vector<CommandMove>& moves) {
  const std::lock_guard lock(custom_list_changing);
  const GSettingsChange change;
  const glib::Object<GSettings> list = change.settings(kMediaKeysSchema);
  std::vector<std::string> moved;
  for (const std::string& path : listed_custom_paths(list.get())) {
    if (!program_own_path(path)) continue;
    const CustomEntry entry = read_custom_entry(change, path);
    // The first move whose command matches exactly is applied, once per entry: with moves from A
    // to B and from B to C, an entry running A ends at B.
    const auto move =
        std::find_if(moves.begin(), moves.end(), [&](const CommandMove& m) { return m.from == entry.command; });
    if (move == moves.end()) continue;
    const glib::Object<GSettings> settings = change.settings(kCustomKeybindingSchema, path);
    // Only the command is written, so the entry keeps its name and the key the user may have
    // chosen.
    if (!g_settings_set_string(settings.get(), "command", move->to.c_str())) {
      return std::unexpected(std::string(kNotChanged));
    }
    kLog.info("The custom shortcut {} now runs the command-line client", entry.name);
    moved.push_back(entry.name);
  }
  if (!moved.empty()) change.sync();
  return moved;
}

}  // namespace ferrowhistle::platform
