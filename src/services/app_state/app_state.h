#pragma once
// The one state record of the process. Every field is its own shared value with its own lock or
// atomic, so a task can keep one field alive and holding one lock never blocks another field.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/fair_mutex.h"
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
// Taken in the order asked, so that the library's background filling can see that a save waits
// and give way at its next statement.
using DatabaseSlot = std::shared_ptr<Guarded<std::shared_ptr<database::Database>, FairMutex>>;
// Taken in the order asked: the Library's long reads hold it a short turn at a time, and a page
// asked meanwhile comes next.
using ReaderSlot = std::shared_ptr<Guarded<std::shared_ptr<database::Database>, FairMutex>>;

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
  ReaderSlot reader;
  // What the start has for the user (an update undone), taken once by the main page when its
  // window is first seen.
  Shared<std::vector<std::string>> start_notices;

  // Builds every field with its start value.
  static std::unique_ptr<AppState> create();
  ~AppState();

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

 private:
  AppState() = default;
};

}  // namespace ferrowhistle
