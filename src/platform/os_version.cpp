/*
 * Builds the system's version text from os-release content. The content is split into shell
 * assignments and kept in a map, from which the first usable combination of fields is chosen; the
 * result for the process is computed on first use and then kept.
 */
#include "platform/os_version.h"

#include <map>

#include "platform/shell_assignments.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

std::optional<std::string> usable(const std::map<std::string, std::string, std::less<>>& fields, std::string_view key) {
  const auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const std::string_view value = text::trim_white_space(it->second);
  if (value.empty() || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> os_version_from_release(std::string_view content) {
  std::map<std::string, std::string, std::less<>> fields;
  for (const auto& assignment : shell_assignments(content)) {
    // A later assignment of the same name replaces the earlier one, as it would in a shell.
    fields[std::string(assignment.name)] = unquote_shell_value(assignment.value);
  }
  const auto name = usable(fields, "NAME");
  const auto version = usable(fields, "VERSION_ID");
  // NAME "Fedora Linux" with VERSION_ID "40" gives "Fedora Linux 40"; without a usable VERSION_ID,
  // PRETTY_NAME is tried before the bare name.
  if (name && version) return *name + " " + *version;
  if (auto pretty = usable(fields, "PRETTY_NAME")) return pretty;
  return name;
}

const std::string& os_version_text() {
  // A function-local static: concurrent first callers wait for the one computation.
  static const std::string text = [] {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
      if (auto content = read_text_file(path)) {
        // A file that can be read but yields no usable name does not end the search; the next path
        // is tried.
        if (auto version = os_version_from_release(*content)) return *version;
      }
    }
    return std::string("Linux unknown");
  }();
  return text;
}

}  // namespace ferrowhistle::platform
