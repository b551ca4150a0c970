/*
 * Picks one configuration source and returns its text together with where it came from. The first
 * source that applies is final: a chosen file that cannot be read gives no text, and the search
 * does not move on to the next source.
 */
#include "services/models/configuration_text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrowhistle::models {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

ConfigurationText configuration_text(std::string_view environment_variable, std::string_view file_name,
                                     std::string_view built_in) {
  // A variable set to an empty text counts as unset.
  if (const char* named = std::getenv(std::string(environment_variable).c_str()); named && *named) {
    return {read_whole_file(named), named};
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = self.parent_path() / file_name;
    if (fs::exists(beside, error)) return {read_whole_file(beside), beside.string()};
  }
  return {std::string(built_in), "built into the program"};
}

}  // namespace ferrowhistle::models
