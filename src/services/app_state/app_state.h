#pragma once
// The one state record of the process. Every field is its own shared value with its own lock or
// atomic, so a task can keep one field alive and holding one lock never blocks another field.
#include <atomic>
#include <cstdint>
#include <memory>

#include "util/guarded.h"

namespace ferrowhistle::engine {
class SpeechEngine;
}
namespace ferrowhistle::database {
class Database;
}

namespace ferrowhistle {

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
  // A second, read-only connection to the same file for the Library's pages and searches; empty
  // while the library is closed or when it could not be opened (then they read through db).
  DatabaseSlot reader;

  // Builds every field with its start value.
  static std::unique_ptr<AppState> create();
  ~AppState();

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

 private:
  AppState() = default;
};

}  // namespace ferrowhistle
