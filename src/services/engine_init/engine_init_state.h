#pragma once
// The engine start's own state: the lock that keeps whole initialisations from overlapping, and
// the watch over a GPU attempt of a model load under way.
#include <atomic>
#include <mutex>

#include "services/engine_init/early_load.h"
#include "services/whisper/gpu_probe.h"

namespace ferrowhistle::engine_init {

struct EngineInitState {
  // Two initialisations at once would download into the same partial file and race for the
  // engine and the microphone. A model load alone (a reload after the idle unload) takes the
  // state's engine load lock instead, which an initialisation also takes around its load.
  std::mutex initialising;
  whisper::GpuStartWatch gpu_start;
  EarlyLoad early_load;
  // Initialisations running now, waiting for `initialising` included.
  std::atomic<int> starts_running{0};

  // Whether a main engine is on its way: the load at launch runs or holds an engine for the pages'
  // start to take over, or an initialisation runs. A take pressed meanwhile records at once and
  // waits for it.
  bool engine_on_its_way() { return starts_running.load() > 0 || early_load.pending(); }
};

}  // namespace ferrowhistle::engine_init
