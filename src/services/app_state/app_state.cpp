/*
 * Builds the process's state record with each slot allocated, so that holders can copy a slot's
 * pointer and lock it before any engine or database has been put in.
 */
#include "services/app_state/app_state.h"

namespace ferrowhistle {
namespace {

template <class T, class... Args>
Shared<T> shared(Args&&... args) {
  return std::make_shared<Guarded<T>>(std::forward<Args>(args)...);
}

SharedFlag flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

}  // namespace

std::unique_ptr<AppState> AppState::create() {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<AppState> state(new AppState());
  state->engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->finalizer_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine_present = flag(false);
  // The helper above builds a Guarded with its default lock; this slot needs FairMutex.
  state->db = std::make_shared<DatabaseSlot::element_type>();
  state->reader = std::make_shared<ReaderSlot::element_type>();
  state->start_notices = shared<std::vector<std::string>>();
  return state;
}

AppState::~AppState() = default;

}  // namespace ferrowhistle
