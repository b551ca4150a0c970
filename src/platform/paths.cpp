/*
 * Resolves the folders for data, state and cache files from the environment, falling back to the
 * home folder. The public functions build on xdg_folder(), which in turn needs home_folder() only
 * when its variable is no help. Paths are only computed here; no folder is created.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/edition.h"

namespace ferrowhistle::platform::paths {
namespace {

std::optional<path> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return path(value);
}

std::optional<path> xdg_folder(const char* variable, const char* fallback) {
  // The XDG rules have relative values ignored: XDG_DATA_HOME=data is passed over and
  // ~/.local/share is used.
  if (auto value = non_empty_env(variable); value && value->is_absolute()) return value;
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

std::optional<path> home_folder() {
  if (auto home = non_empty_env("HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, so 16384 bytes are used instead; an entry
  // that does not fit makes getpwuid_r fail.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry is reported as return value 0 with a null result, so both have to be
  // tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
    return std::nullopt;
  }
  if (result->pw_dir == nullptr || *result->pw_dir == '\0') return std::nullopt;
  // pw_dir points into the local buffer; the path takes its own copy before that buffer goes away.
  return path(result->pw_dir);
}

std::optional<path> application_support_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<path> app_data_folder() {
  auto base = application_support_folder();
  if (!base) return std::nullopt;
  return *base / std::string(edition::application_id());
}

std::optional<path> log_folder() {
  auto base = xdg_folder("XDG_STATE_HOME", ".local/state");
  if (!base) return std::nullopt;
  return *base / "ferrowhistle" / "logs";
}

std::optional<path> log_file() {
  auto folder = log_folder();
  if (!folder) return std::nullopt;
  return *folder / "ferrowhistle.log";
}

std::optional<path> cache_folder() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::optional<path> shared_hotkeys_folder() {
  auto base = application_support_folder();
  if (!base) return std::nullopt;
  return *base / "Ferrowhistle-Shared" / "hotkeys";
}

}  // namespace ferrowhistle::platform::paths
