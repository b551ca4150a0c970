#include "services/app_state/app_state.h"

#include <cstdlib>

#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle {
namespace {

template <class T, class... Args>
Shared<T> shared(Args&&... args) {
  return std::make_shared<Guarded<T>>(std::forward<Args>(args)...);
}

SharedFlag flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }
SharedCounter counter() { return std::make_shared<std::atomic<std::uint64_t>>(0); }

}  // namespace

bool idle_unload_disabled_from_env(const char* value) {
  if (value == nullptr) return true;
  std::string_view text(value);
  if (!utf8::is_valid(text)) return true;
  const std::string lowered = text::ascii_lowercase(text::trim_white_space(text));
  return lowered == "true" || lowered == "yes" || lowered == "1";
}

std::unique_ptr<AppState> AppState::create() {
  std::unique_ptr<AppState> state(new AppState());
  state->engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->finalizer_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine = shared<std::shared_ptr<engine::SpeechEngine>>();
  state->diarization_engine_present = flag(false);
  state->db = shared<std::shared_ptr<database::Database>>();
  state->last_activity = counter();
  state->engine_reload = shared<EngineReloadConfig>();
  state->engine_load_lock = std::make_shared<std::mutex>();
  state->engine_first_ready = std::make_shared<OnceEvent>();
  state->idle_unload_disabled = flag(idle_unload_disabled_from_env(std::getenv("FERROWHISTLE_DISABLE_IDLE_UNLOAD")));
  return state;
}

AppState::~AppState() = default;

}  // namespace ferrowhistle
