#pragma once
// Names the system refuses for a reason other than a missing file, made in a test's own folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::test {

// A name under a folder whose own name is longer than any the system allows (ENAMETOOLONG).
inline std::filesystem::path path_too_long(const std::filesystem::path& folder, std::string_view name) {
  return folder / std::string(300, 'n') / name;
}

// A link to itself: opening it fails with ELOOP.
inline std::filesystem::path link_loop(const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path link = folder / name;
  std::filesystem::create_symlink(link.filename(), link);
  return link;
}

}  // namespace ferrowhistle::test
