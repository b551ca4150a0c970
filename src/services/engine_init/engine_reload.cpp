/*
 * Brings the main engine back after an idle unload from the settings kept in the lifecycle, and
 * tells callers beforehand whether a reload has a model file to work with. A reload checks the
 * slot, takes the load lock, checks again, builds and configures the engine outside the slot, then
 * swaps it in. The slot, settings and database locks are held one at a time for short blocks; only
 * the load lock spans the whole load.
 */
#include "services/engine_init/engine_reload.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/log.h"
#include "platform/paths.h"
#include "services/engine/speech_engine.h"
#include "services/engine_init/model_files.h"
#include "services/whisper/prompt_term_queries.h"
#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::engine_init {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::engine_init"};

// Marks the engine as used now while the engine lock is held.
bool loaded_now(const EngineSlot& engine_slot, EngineLifecycle& life, const Clock& clock) {
  auto engine = engine_slot->lock();
  if (!*engine) return false;
  // Still under the slot lock, so the time is set while the engine is certain to be there.
  life.mark_used(clock);
  return true;
}

// The GPU probe keeps its files where the first start put them.
std::optional<whisper::ProbeFiles> probe_files(whisper::GpuStartWatch& gpu_start) {
  const auto app_data = platform::paths::app_data_folder();
  // Without an app data folder the load still goes ahead, just with no probe files.
  if (!app_data) return std::nullopt;
  return whisper::ProbeFiles{EngineFolders{{}, *app_data}.probe_folder(), gpu_start};
}

}  // namespace

std::expected<void, std::string> reload_engine_after_idle_unload(const EngineSlot& engine_slot,
                                                                 const DatabaseSlot& db_slot, EngineLifecycle& life,
                                                                 whisper::GpuStartWatch& gpu_start,
                                                                 const Clock& clock) {
  if (loaded_now(engine_slot, life, clock)) return {};
  const std::lock_guard load_lock(life.engine_load_lock);
  // Another caller may have loaded it while this one waited for the load lock.
  if (loaded_now(engine_slot, life, clock)) return {};

  std::string model_path;
  std::string language;
  {
    // Copies are taken so that this lock is free again before the slow load starts.
    auto reload = life.engine_reload.lock();
    if (!reload->model_path) return std::unexpected(std::string(kNoReloadConfigText));
    model_path = *reload->model_path;
    language = reload->language.value_or("en");
  }

  kLog.info("idle-unload: reloading main engine from {} (lang={})", model_path, language);
  const auto started = clock.steady_now();
  auto loaded = whisper::load_whisper_engine(model_path, probe_files(gpu_start));
  if (!loaded) return std::unexpected("Engine reload failed: " + loaded.error().display());
  std::unique_ptr<whisper::WhisperEngine> engine = std::move(*loaded);
  life.take_speed.engine_loaded(engine->backend());
  // Language and prompt terms go in before the swap, so no other thread meets a half-configured
  // engine. A missing database or failed term query doesn't stop the reload.
  engine->set_language(language);
  {
    auto db = db_slot->lock();
    if (*db) {
      if (auto terms = whisper::compute_engine_prompt_terms(**db)) engine->set_prompt_terms(std::move(*terms));
    }
  }

  std::shared_ptr<engine::SpeechEngine> replaced;
  {
    auto slot = engine_slot->lock();
    // The old pointer is carried out of the block, so an engine it may hold is released after the
    // slot is unlocked.
    replaced = std::exchange(*slot, std::move(engine));
    life.mark_used(clock);
  }
  replaced.reset();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - started);
  kLog.info("idle-unload: engine reloaded in {}ms", elapsed.count());
  return {};
}

std::expected<bool, std::string> engine_loaded_or_loadable(const EngineSlot& engine_slot, EngineLifecycle& life,
                                                           const Clock& clock) {
  if (loaded_now(engine_slot, life, clock)) return true;
  std::string model_path;
  {
    auto reload = life.engine_reload.lock();
    if (!reload->model_path) return std::unexpected(std::string(kNoReloadConfigText));
    model_path = *reload->model_path;
  }
  if (auto found = whisper::find_model_file(model_path); !found) {
    return std::unexpected("Engine reload failed: " + found.error().display());
  }
  // False means the file was found but the engine still has to be loaded.
  return false;
}

// An absent category compares unequal, so it gives false.
bool wants_medical_fixes(const std::optional<std::string>& category) { return category == "healthcare"; }

void apply_edition_category(const EngineSlot& engine_slot, const std::optional<std::string>& category) {
  auto engine = engine_slot->lock();
  if (*engine) (*engine)->set_medical_fixes(wants_medical_fixes(category));
}

}  // namespace ferrowhistle::engine_init
