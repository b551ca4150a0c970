#pragma once
// Start-up of the diagnostics: removes the old log location, takes the error output into the log
// (error_output.h), opens the log file under the log folder (or logs to standard error only) and
// installs the logger.
#include <filesystem>
#include <optional>

namespace ferrowhistle::log {

// Colour style from FERROWHISTLE_LOG_STYLE: "always", "never", anything else automatic.
enum class Style { Auto, Always, Never };
Style style_from_env(const char* value);

// log_path: the log file to use, or nothing for standard error only.
void setup_logging(const std::optional<std::filesystem::path>& log_path);

}  // namespace ferrowhistle::log
