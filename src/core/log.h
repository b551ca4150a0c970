#pragma once
// The program's one logger. Each module keeps a Logger naming its target (its module path):
//   constexpr log::Logger kLog{"ferrowhistle::services::database"};
//   kLog.info("opened {}", path);
// Records go to every sink of spdlog's default logger, filtered by its level. Nearly every file
// includes this one, so it keeps to fmt's core and leaves spdlog to log.cpp.
#include <fmt/core.h>

#include <string_view>
#include <utility>

namespace ferrowhistle::log {

// spdlog's levels, in its order (log.cpp checks that they match).
enum class Level { trace, debug, info, warn, err, critical, off };

void emit(std::string_view target, Level level, std::string_view message);
bool enabled(Level level);

class Logger {
 public:
  explicit constexpr Logger(std::string_view target) : target_(target) {}
  std::string_view target() const { return target_; }

  template <class... Args>
  void error(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::err, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::warn, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void info(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::info, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::debug, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void trace(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::trace, f, std::forward<Args>(args)...);
  }

 private:
  template <class... Args>
  void write(Level level, fmt::format_string<Args...> f, Args&&... args) const {
    if (!enabled(level)) return;
    emit(target_, level, fmt::format(f, std::forward<Args>(args)...));
  }

  std::string_view target_;
};

}  // namespace ferrowhistle::log
