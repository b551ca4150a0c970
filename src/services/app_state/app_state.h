#pragma once
// The one state record of the process. Every field is its own shared value with its own lock or
// atomic, so a task can keep one field alive and holding one lock never blocks another field.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/guarded.h"
#include "util/once_event.h"

namespace ferrowhistle::engine {
class SpeechEngine;
}
namespace ferrowhistle::database {
class Database;
}

namespace ferrowhistle {

// What is needed to load the main engine again after an idle unload.
struct EngineReloadConfig {
  std::optional<std::string> model_path;
  std::optional<std::string> edition;
  std::optional<std::string> language;
};

template <class T>
using Shared = std::shared_ptr<Guarded<T>>;
using SharedFlag = std::shared_ptr<std::atomic<bool>>;
using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;
// Shared pointers, so that this layer never needs the complete engine or store types.
using EngineSlot = Shared<std::shared_ptr<engine::SpeechEngine>>;
using DatabaseSlot = Shared<std::shared_ptr<database::Database>>;

struct AppState {
  EngineSlot engine;
  EngineSlot finalizer_engine;
  EngineSlot diarization_engine;
  // Set once an engine is in diarization_engine, so that a status query need not wait for the
  // slot's lock while a labelling holds it.
  SharedFlag diarization_engine_present;
  DatabaseSlot db;
  SharedCounter last_activity;
  Shared<EngineReloadConfig> engine_reload;
  std::shared_ptr<std::mutex> engine_load_lock;
  // The first main engine loaded: work that only takes need waits for it instead of competing
  // with the load.
  std::shared_ptr<OnceEvent> engine_first_ready;
  SharedFlag idle_unload_disabled;

  // Builds every field with its start value; reads FERROWHISTLE_DISABLE_IDLE_UNLOAD.
  static std::unique_ptr<AppState> create();
  ~AppState();

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

 private:
  AppState() = default;
};

// The start value of idle_unload_disabled for a value of FERROWHISTLE_DISABLE_IDLE_UNLOAD
// (nullptr when unset).
bool idle_unload_disabled_from_env(const char* value);

}  // namespace ferrowhistle
