#include "platform/os_version.h"

#include <fstream>
#include <map>
#include <sstream>

#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// os-release values are shell-style: bare, or in single or double quotes with backslash escapes
// inside double quotes.
std::string unquote(std::string_view value) {
  value = trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
    return out;
  }
  return std::string(value);
}

std::optional<std::string> usable(const std::map<std::string, std::string, std::less<>>& fields, std::string_view key) {
  const auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const std::string_view value = trim(it->second);
  if (value.empty() || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

std::optional<std::string> os_version_from_release(std::string_view content) {
  std::map<std::string, std::string, std::less<>> fields;
  std::size_t start = 0;
  while (start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    fields[std::string(line.substr(0, equals))] = unquote(line.substr(equals + 1));
  }
  const auto name = usable(fields, "NAME");
  const auto version = usable(fields, "VERSION_ID");
  if (name && version) return *name + " " + *version;
  if (auto pretty = usable(fields, "PRETTY_NAME")) return pretty;
  return name;
}

const std::string& os_version_text() {
  // A function-local static: concurrent first callers wait for the one computation.
  static const std::string text = [] {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
      if (auto content = read_file(path)) {
        if (auto version = os_version_from_release(*content)) return *version;
      }
    }
    return std::string("Linux unknown");
  }();
  return text;
}

}  // namespace ferrowhistle::platform
