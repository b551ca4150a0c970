/*
 * Turns launch at login on and off through a desktop entry in the user's autostart folder. The
 * file itself is the only record of the setting: is_enabled() looks for it, enable() writes it and
 * disable() removes it, with nothing cached between calls. entry_path() works out where such a
 * file belongs, and desktop_exec_line() quotes the program path for it. An object built without an
 * entry path answers all three calls with an error.
 */
#include "shell/launch_at_login.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/paths.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::launch_at_login"};

constexpr std::string_view kNoHome = "no home folder for the launch at login item";

// What the user is told when the entry cannot be written or removed; the cause goes to the log.
std::unexpected<std::string> not_changed(bool on, const std::optional<std::filesystem::path>& entry,
                                         std::string_view cause) {
  kLog.warn("Launch at login could not be turned {}: {}", on ? "on" : "off", cause);
  // Without an entry path there is no full folder to name, so the sentence just says "autostart".
  const std::string folder = entry ? entry->parent_path().string() : std::string("autostart");
  return std::unexpected(
      fmt::format("Launch at login could not be turned {}; check that the folder {} can be written to, then try again.",
                  on ? "on" : "off", folder));
}

std::optional<std::filesystem::path> config_folder() {
  // An empty or relative value counts as unset, as the XDG base directory rules ask, and the home
  // folder's .config is used.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && *value != '\0') {
    std::filesystem::path folder(value);
    if (folder.is_absolute()) return folder;
  }
  auto home = platform::paths::home_folder();
  if (!home) return std::nullopt;
  return *home / ".config";
}

}  // namespace

// Builds the quoted program path followed by the autostart argument. For example, /opt/a$b is
// written as "/opt/a\\$b" and /opt/50% as "/opt/50%%".
std::optional<std::string> desktop_exec_line(const std::filesystem::path& program) {
  // Inside the quotes ", `, $ and \ take a backslash; the value as a whole is a desktop-entry
  // string, where \ itself is escaped once more, and % starts a field code unless doubled.
  std::string line = "\"";
  for (const char c : program.string()) {
    // A line break would end the Exec line and start another key. The cast matters where char is
    // signed: bytes of non-ASCII letters would be negative and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    switch (c) {
      case '"':
      case '`':
      case '$':
        // Two backslashes reach the file: reading the string value leaves one, and removing the
        // quoting leaves the bare character.
        line += "\\\\";
        line += c;
        break;
      case '\\':
        // One backslash becomes four in the file: the string value halves them to two, the quoting
        // to one.
        line += "\\\\\\\\";
        break;
      case '%':
        line += "%%";
        break;
      default:
        line += c;
    }
  }
  line += "\" ";
  line += platform::kAutostartArgument;
  return line;
}

LaunchAtLogin::LaunchAtLogin(std::optional<std::filesystem::path> entry, std::filesystem::path program,
                             std::string name)
    : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)) {}

std::optional<std::filesystem::path> LaunchAtLogin::entry_path(std::string_view identifier) {
  auto folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder / "autostart" / (std::string(identifier) + ".desktop");
}

std::expected<bool, std::string> LaunchAtLogin::is_enabled() {
  if (!entry_) return std::unexpected(std::string(kNoHome));
  std::error_code error;
  const bool exists = std::filesystem::is_regular_file(*entry_, error);
  // A missing file just means the setting is off; other failures, such as a folder that may not be
  // searched, are reported rather than taken for off.
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(error.message());
  return exists;
}

std::expected<void, std::string> LaunchAtLogin::enable() {
  if (!entry_) return not_changed(true, entry_, kNoHome);
  // Worked out before the disk is touched, so a refused path leaves an existing entry as it was.
  const auto exec = desktop_exec_line(program_);
  if (!exec) {
    kLog.warn("Launch at login: the program path cannot be written into an autostart entry: {}", program_.string());
    return std::unexpected(
        std::string("Launch at login cannot start Ferrowhistle from the folder it is in; install it in a folder whose "
                    "name has no control characters, then try again."));
  }
  std::error_code error;
  std::filesystem::create_directories(entry_->parent_path(), error);
  if (error) return not_changed(true, entry_, error.message());

  // Written beside the entry and renamed over it, so a session never reads half an entry.
  const std::filesystem::path partial = entry_->string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << name_ << "\n"
        << "Exec=" << *exec << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // Closed before the check because buffered text may reach the disk only now, and a full disk
    // would show up only here.
    out.close();
    if (!out) {
      std::filesystem::remove(partial, error);
      return not_changed(true, entry_, "could not write " + partial.string());
    }
  }
  // Both names are in one folder, so the rename stays within a file system; an entry from an
  // earlier enable() is replaced.
  std::filesystem::rename(partial, *entry_, error);
  if (error) {
    // A separate code, so the clean-up does not overwrite the rename's cause, which is reported
    // below.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return not_changed(true, entry_, error.message());
  }
  return {};
}

std::expected<void, std::string> LaunchAtLogin::disable() {
  if (!entry_) return not_changed(false, entry_, kNoHome);
  std::error_code error;
  // Removing a file that is not there sets no error, so turning the setting off twice succeeds.
  std::filesystem::remove(*entry_, error);
  if (error) return not_changed(false, entry_, error.message());
  return {};
}

}  // namespace ferrowhistle::shell
