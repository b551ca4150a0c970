/*
 * Decides whether a folder may be replaced by an update, by comparing the names directly inside it
 * with the list kept there. The list is read into a set, the names of configuration files the
 * program reads are added, and directory entries outside that set are gathered as foreign. One
 * foreign name is enough to refuse, and so is a list that cannot be read. Nothing on disk is
 * changed here; the answer is either empty or a whole sentence for the user.
 */
#include "services/updates/program_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "services/models/download_sources.h"
#include "services/updates/update_source.h"
#include "util/text_limits.h"

namespace ferrowhistle::updates {
namespace fs = std::filesystem;
namespace {

// A list of a few names; a file far larger is not one.
constexpr std::size_t kMaxListBytes = 64 * 1024;
constexpr std::size_t kNamesShown = 3;

// The names the list gives, or none when it cannot be read as one.
std::optional<std::set<std::string>> listed_names(const fs::path& list) {
  std::error_code error;
  // The status is taken without following links, so a symbolic link in the list's place is refused
  // even when it leads to a good file. The size is tested before a line is read.
  if (!fs::is_regular_file(fs::symlink_status(list, error)) || fs::file_size(list, error) > kMaxListBytes || error) {
    return std::nullopt;
  }
  std::ifstream in(list, std::ios::binary);
  if (!in) return std::nullopt;
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.starts_with('#')) continue;
    // Entries are compared as single names directly in the folder, so one that is a path can never
    // match. It spoils the whole list instead of being skipped.
    if (line == "." || line == ".." || line.find('/') != std::string::npos) return std::nullopt;
    names.insert(line);
  }
  return names;
}

std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) text += ", ";
    text += text::quoted_prefix(names[i], 60);
  }
  // Five foreign names show as the first three followed by " and 2 more".
  if (names.size() > kNamesShown) text += fmt::format(" and {} more", names.size() - kNamesShown);
  return text;
}

}  // namespace

std::expected<void, std::string> check_program_folder(const fs::path& folder) {
  auto own = listed_names(folder / kProgramFilesList);
  if (!own) {
    return std::unexpected(fmt::format(
        "Not updated: {} is not a folder of Ferrowhistle's own (it has no readable {}). Install Ferrowhistle in "
        "a folder of its own, then update.",
        folder.string(), kProgramFilesList));
  }
  // Read beside the program, so a distributor's copies are the program's too.
  own->insert(std::string(kProgramFilesList));
  own->insert(std::string(kSourceFileName));
  own->insert(std::string(models::kCatalogFileName));
  std::vector<std::string> foreign;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Subfolders are matched by their own name and not entered, so what lies deeper is not
    // examined.
    if (!own->contains(name)) foreign.push_back(name);
  }
  if (error)
    return std::unexpected(fmt::format("Not updated: {} cannot be read: {}.", folder.string(), error.message()));
  if (foreign.empty()) return {};
  // Directory iteration has no set order; sorting keeps the names shown the same from run to run.
  std::ranges::sort(foreign);
  return std::unexpected(fmt::format(
      "Not updated: {} also holds what is not Ferrowhistle's ({}), and an update replaces the whole folder. "
      "Install Ferrowhistle in a folder of its own, then update.",
      folder.string(), names_text(foreign)));
}

}  // namespace ferrowhistle::updates
