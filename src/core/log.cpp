#include "core/log.h"

#include <spdlog/sinks/sink.h>

namespace ferrowhistle::log {

// The default logger is read through the registry's lock, never as a raw pointer: it can be
// swapped while other threads log, and a held reference keeps the old one and its sinks alive
// until the record is written.
bool enabled(Level level) {
  const auto logger = spdlog::default_logger();
  return logger != nullptr && logger->should_log(level);
}

void emit(std::string_view target, Level level, std::string_view message) {
  const auto logger = spdlog::default_logger();
  if (logger == nullptr) return;
  const spdlog::details::log_msg record(spdlog::string_view_t(target.data(), target.size()), level,
                                        spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    if (sink->should_log(level)) sink->log(record);
  }
}

}  // namespace ferrowhistle::log
