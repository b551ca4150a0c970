#include "core/log.h"

#include <spdlog/sinks/sink.h>

namespace ferrowhistle::log {

bool enabled(Level level) {
  auto* logger = spdlog::default_logger_raw();
  return logger != nullptr && logger->should_log(level);
}

void emit(std::string_view target, Level level, std::string_view message) {
  auto* logger = spdlog::default_logger_raw();
  if (logger == nullptr) return;
  const spdlog::details::log_msg record(spdlog::string_view_t(target.data(), target.size()), level,
                                        spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    if (sink->should_log(level)) sink->log(record);
  }
}

}  // namespace ferrowhistle::log
