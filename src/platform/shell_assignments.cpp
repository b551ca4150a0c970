/*
 * Splits assignment text into name and value views, takes the quotes off a value, and reads a
 * whole file into the string that such views can point into.
 */
#include "platform/shell_assignments.h"
#include "util/trim.h"

#include <fstream>
#include <sstream>

namespace ferrowhistle::platform {
namespace {}  // namespace

// The views returned point into content, so its owner must outlive them.
std::vector<ShellAssignment> shell_assignments(std::string_view content) {
  std::vector<ShellAssignment> assignments;
  std::size_t start = 0;
  // With <=, empty content takes one harmless round: end is 0, the line is skipped, and start
  // becomes 1.
  while (start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = text::trim_white_space(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // The first '=' splits, so "A=b=c" gives the name "A" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    assignments.push_back(
        {text::trim_white_space(line.substr(0, equals)), text::trim_white_space(line.substr(equals + 1))});
  }
  return assignments;
}

std::string unquote_shell_value(std::string_view value) {
  value = text::trim_white_space(value);
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
    return std::string(value);
  }
  const char quote = value.front();
  value = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(value);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash gives way to the character after it; one at the very end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

std::optional<std::string> read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace ferrowhistle::platform
