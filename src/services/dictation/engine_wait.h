#pragma once
// Waiting for a main engine that another transcription holds, without blocking: the window hears
// that the take waits, and a cancel ends the wait within one poll.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "services/app_state/app_state.h"
#include "services/engine/cancel_state.h"
#include "services/engine_init/engine_init_state.h"
#include "util/once_event.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kEngineBusyText =
    "Ferrowhistle was busy with another transcription for too long, so this recording was not transcribed. Try "
    "again when the other transcription finishes.";
inline constexpr std::uint64_t kEngineWaitLimitMs = 900'000;
inline constexpr std::chrono::milliseconds kEngineWaitPoll{10};

using EngineLock = Guarded<std::shared_ptr<engine::SpeechEngine>>::Handle;

struct EngineWait {
  std::optional<EngineLock> lock;  // none: gave up (limit reached or cancelled)
  std::uint64_t waited_ms = 0;     // counted in polls of 10 ms, not wall time
};

// How often a take pressed before the engine was ready looks whether it is now.
inline constexpr std::chrono::milliseconds kEngineStartPoll{50};
// How long an engine loaded at launch may wait for the pages' engine start, which brings the
// language, with no start running: the pages start it seconds after they load, and not at all
// before the onboarding is done.
inline constexpr std::chrono::milliseconds kEngineTakeOverWait{120'000};

// Waits while a main engine is on its way and not yet ready (`first_ready` has not happened):
// looks every 50 ms, until the clock passed kEngineWaitLimitMs, or kEngineTakeOverWait with no load
// or start running, or the take's cancel is set in `cancels`. Answers whether the engine is ready
// now.
bool wait_for_engine_start(engine_init::EngineInitState& start, const OnceEvent& first_ready, const Clock& clock,
                           const engine::CancelState& cancels);

// Polls the slot every 10 ms until its lock is free, at most kEngineWaitLimitMs of polls or
// until the take's cancel is set in `cancels`. `on_waiting` is called at 1000 ms and at every
// multiple of 5000 ms of waiting.
EngineWait wait_for_engine(const EngineSlot& engine, Clock& clock, const engine::CancelState& cancels,
                           const std::function<void()>& on_waiting);

}  // namespace ferrowhistle::dictation
