#include "core/log.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

namespace ferrowhistle::log {
namespace {

constexpr spdlog::level::level_enum spdlog_level(Level level) { return static_cast<spdlog::level::level_enum>(level); }
static_assert(spdlog_level(Level::trace) == spdlog::level::trace &&
              spdlog_level(Level::debug) == spdlog::level::debug && spdlog_level(Level::info) == spdlog::level::info &&
              spdlog_level(Level::warn) == spdlog::level::warn && spdlog_level(Level::err) == spdlog::level::err &&
              spdlog_level(Level::critical) == spdlog::level::critical &&
              spdlog_level(Level::off) == spdlog::level::off);

}  // namespace

// The default logger is read through the registry's lock, never as a raw pointer: it can be
// swapped while other threads log, and a held reference keeps the old one and its sinks alive
// until the record is written.
bool enabled(Level level) {
  const auto logger = spdlog::default_logger();
  return logger != nullptr && logger->should_log(spdlog_level(level));
}

void emit(std::string_view target, Level level, std::string_view message) {
  const auto logger = spdlog::default_logger();
  if (logger == nullptr) return;
  const spdlog::details::log_msg record(spdlog::string_view_t(target.data(), target.size()), spdlog_level(level),
                                        spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    if (sink->should_log(spdlog_level(level))) sink->log(record);
  }
}

}  // namespace ferrowhistle::log
