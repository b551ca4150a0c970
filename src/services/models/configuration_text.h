#pragma once
// Where a compiled-in configuration may be replaced without rebuilding: the file an environment
// variable names, else a file of the given name beside the program, else the built-in text.
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::models {

struct ConfigurationText {
  std::optional<std::string> text;  // none: the chosen file cannot be read
  std::string origin;               // the file's path, or "built into the program"
};

ConfigurationText configuration_text(std::string_view environment_variable, std::string_view file_name,
                                     std::string_view built_in);

}  // namespace ferrowhistle::models
