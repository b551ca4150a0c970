#pragma once
// The main engine's life after its start: when it was last used (which the idle unload reads),
// what loads it again after an unload, the lock that keeps two model loads apart, the first load
// that work needing only takes waits for, and whether idle unloading is on.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "services/engine_init/take_speed.h"
#include "util/guarded.h"
#include "util/once_event.h"

namespace ferrowhistle::engine_init {

// What is needed to load the main engine again after an idle unload.
struct EngineReloadConfig {
  std::optional<std::string> model_path;
  std::optional<std::string> edition;
  std::optional<std::string> language;
};

struct EngineLifecycle {
  explicit EngineLifecycle(bool idle_unload_disabled) : idle_unload_disabled(idle_unload_disabled) {}
  EngineLifecycle(const EngineLifecycle&) = delete;
  EngineLifecycle& operator=(const EngineLifecycle&) = delete;

  // Marks the engine as used at the clock's wall time.
  void mark_used(const Clock& clock) { last_activity.store(unix_seconds(clock.wall_now())); }

  // Unix seconds of the engine's last use; 0 until the first.
  std::atomic<std::uint64_t> last_activity{0};
  Guarded<EngineReloadConfig> engine_reload;
  // Held over a model load, by an engine start and by a reload after an idle unload alike.
  std::mutex engine_load_lock;
  // The first main engine loaded: work that only takes need waits for it instead of competing
  // with the load.
  OnceEvent engine_first_ready;
  std::atomic<bool> idle_unload_disabled;
  // How long takes wait for their text with the engine loaded now.
  TakeSpeed take_speed;
};

// The start value of idle_unload_disabled for a value of FERROWHISTLE_DISABLE_IDLE_UNLOAD
// (nullptr when unset).
bool idle_unload_disabled_from_env(const char* value);
// The same for the variable as the process has it.
bool idle_unload_disabled_at_start();

}  // namespace ferrowhistle::engine_init
