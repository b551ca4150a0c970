#include "services/app_state/app_state.h"

namespace ferrowhistle {
namespace {

template <class T, class... Args>
Shared<T> shared(Args&&... args) {
  return std::make_shared<Guarded<T>>(std::forward<Args>(args)...);
}

SharedFlag flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }
SharedCounter counter() { return std::make_shared<std::atomic<std::uint64_t>>(0); }

}  // namespace

std::unique_ptr<AppState> AppState::create() {
  std::unique_ptr<AppState> state(new AppState());
  state->engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->finalizer_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine_present = flag(false);
  state->db = shared<std::shared_ptr<database::Database>>();
  state->audio_buffer = shared<std::vector<float>>();
  state->is_recording = shared<bool>(false);
  state->sample_rate = shared<std::uint32_t>(kDefaultSampleRate);
  state->stop_requested = flag(false);
  state->system_recording = flag(false);
  state->live_typed_text = shared<std::string>();
  state->auto_punctuate = flag(true);
  state->partial_text = shared<std::string>();
  state->partial_samples = counter();
  state->streamed_text = shared<std::string>();
  state->streamed_samples = counter();
  return state;
}

AppState::~AppState() = default;

}  // namespace ferrowhistle
