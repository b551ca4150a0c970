/*
 * Finds an application's icon or proper name from a loosely given name by searching .desktop
 * files. The folder list puts the user's folder before the system's, and the search walks each
 * folder with its subfolders in that order, parsing and scoring one file at a time. An exact match
 * ends the search, while the first looser one is held back until all folders are done. Nothing is
 * cached, so each lookup reads the files again.
 */
#include "platform/linux/desktop_entries.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::platform {
namespace fs = std::filesystem;
namespace {

struct Entry {
  std::string name;
  std::string wm_class;
  std::string icon;
  // Stays false when the file has no Type key, and the search then passes the entry over.
  bool application = false;
  bool hidden = false;
};

// Reads the [Desktop Entry] group only; localised keys ("Name[de]") are not the name.
Entry read_entry(const fs::path& file) {
  Entry entry;
  std::ifstream in(file);
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    const std::string_view text = text::trim_white_space(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      // Any other header switches reading off, so a Name in a later group cannot replace the
      // entry's own.
      in_group = text == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    // Splitting at the first "=" keeps later ones in the value: "Icon = a=b" gives the key "Icon"
    // and the value "a=b". A repeated key overwrites the earlier value.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = text::trim_white_space(text.substr(0, equals));
    const std::string value(text::trim_white_space(text.substr(equals + 1)));
    if (key == "Name") {
      entry.name = value;
    } else if (key == "StartupWMClass") {
      entry.wm_class = value;
    } else if (key == "Icon") {
      entry.icon = value;
    } else if (key == "Type") {
      entry.application = value == "Application";
    } else if (key == "Hidden") {
      entry.hidden = value == "true";
    }
  }
  return entry;
}

// "org.example.Viewer" gives "Viewer"; a stem without a dot comes back whole.
std::string_view last_dotted_part(std::string_view stem) {
  const auto dot = stem.rfind('.');
  return dot == std::string_view::npos ? stem : stem.substr(dot + 1);
}

// 2 for an exact match, 1 for a match ignoring ASCII case, 0 for none.
int match_strength(const Entry& entry, const std::string& stem, std::string_view name) {
  if (entry.name == name || entry.wm_class == name || stem == name) return 2;
  for (const std::string_view candidate : {std::string_view(entry.name), std::string_view(entry.wm_class),
                                           std::string_view(stem), last_dotted_part(stem)}) {
    if (!candidate.empty() && text::ascii_iequals(candidate, name)) return 1;
  }
  return 0;
}

}  // namespace

std::vector<fs::path> application_entry_folders() {
  std::vector<fs::path> folders;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is ignored like an unset one, and HOME is used instead.
  if (data_home != nullptr && *data_home == '/') {
    folders.push_back(fs::path(data_home) / "applications");
  } else if (home != nullptr && *home == '/') {
    folders.push_back(fs::path(home) / ".local/share/applications");
  }
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view dirs = data_dirs != nullptr && *data_dirs != '\0' ? data_dirs : "/usr/local/share:/usr/share";
  // Empty and relative parts are dropped: "/a::b:/c" yields "/a/applications" and
  // "/c/applications".
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') folders.push_back(fs::path(dir) / "applications");
    // Stops before the prefix is removed: npos + 1 wraps to 0, which would remove nothing and
    // repeat the last part forever.
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return folders;
}

namespace {

// The value `pick` takes from the best matching entry that has one: an exact match wins, else the
// first entry matching without regard to ASCII case.
template <class Pick>
std::optional<std::string> best_entry_value(std::string_view app_name, const std::vector<fs::path>& folders,
                                            Pick pick) {
  const std::string_view name = text::trim_white_space(app_name);
  if (name.empty()) return std::nullopt;
  std::optional<std::string> loose;
  for (const fs::path& folder : folders) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A folder that is missing or cannot be opened is passed over, and the search goes on with the
    // next.
    if (error) continue;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      const fs::path& file = it->path();
      if (file.extension() != ".desktop" || !it->is_regular_file(error)) continue;
      const Entry entry = read_entry(file);
      const std::string& value = pick(entry);
      // Checked before matching, so an exact match that lacks the wanted value does not end the
      // search.
      if (!entry.application || entry.hidden || value.empty()) continue;
      const int strength = match_strength(entry, file.stem().string(), name);
      if (strength == 2) return value;
      // The earlier folder wins among loose matches; within one folder the directory order
      // decides, which is unspecified.
      if (strength == 1 && !loose) loose = value;
    }
  }
  return loose;
}

}  // namespace

std::optional<std::string> desktop_entry_icon(std::string_view app_name, const std::vector<fs::path>& folders) {
  return best_entry_value(app_name, folders, [](const Entry& entry) -> const std::string& { return entry.icon; });
}

// Returns the entry's own spelling, so asking for "viewer" can give "Viewer".
std::optional<std::string> desktop_entry_name(std::string_view app_name, const std::vector<fs::path>& folders) {
  return best_entry_value(app_name, folders, [](const Entry& entry) -> const std::string& { return entry.name; });
}

}  // namespace ferrowhistle::platform
