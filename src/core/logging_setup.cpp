#include "core/logging_setup.h"

#include <spdlog/cfg/env.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/error_output.h"
#include "core/log_file_writer.h"

namespace ferrowhistle::log {

Style style_from_env(const char* value) {
  if (value == nullptr) return Style::Auto;
  const std::string_view text(value);
  if (text == "always") return Style::Always;
  if (text == "never") return Style::Never;
  return Style::Auto;
}

void setup_logging(const std::optional<std::filesystem::path>& log_path) {
  std::error_code ignored;
  std::filesystem::remove("/tmp/ferrowhistle.log", ignored);

  const Style style = style_from_env(std::getenv("FERROWHISTLE_LOG_STYLE"));
  // Whether the error output is a terminal, asked before it is taken into the log.
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  // The logger's registry first: what is still in the error output's pipe at the exit is logged
  // before the registry goes, which only a registry made before the capture ensures.
  (void)spdlog::default_logger();
  const int error_output = capture_error_output();
  spdlog::sink_ptr sink;
  if (log_path) {
    std::error_code error;
    const int fd = open_log_file(*log_path, error);
    if (fd < 0) {
      std::fprintf(stderr, "Ferrowhistle: could not open log file %s: %s\n", log_path->c_str(),
                   error.message().c_str());
    } else {
      struct stat info {};
      const std::uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
      // With a log file, automatic means no colour (only "always" colours the file).
      sink = std::make_shared<LogFileWriter>(*log_path, size, fd, style == Style::Always ? Colour::On : Colour::Off,
                                             error_output);
    }
  }
  if (!sink) {
    const bool colour = style == Style::Always || (style == Style::Auto && terminal);
    sink = std::make_shared<StderrWriter>(colour ? Colour::On : Colour::Off, error_output);
  }
  auto logger = std::make_shared<spdlog::logger>("ferrowhistle", std::move(sink));
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::info);
  // SPDLOG_LEVEL, the logging filter (for example "debug" or "info,ferrowhistle=debug").
  spdlog::cfg::load_env_levels();
}

}  // namespace ferrowhistle::log
