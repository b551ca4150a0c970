#pragma once
// Guards a take whose stop was asked for by the recording shortcut: if no stop ever claims it (a
// window that never stops its own take, a finish that never got to run), the microphone is
// switched off after a while and the take is kept as a file.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/page_event.h"
#include "core/task_runtime.h"
#include "services/dictation/dictation_state.h"
#include "services/engine/take_progress.h"

namespace ferrowhistle::platform {
class Shell;
}
namespace ferrowhistle::tray {
class Tray;
}

namespace ferrowhistle::dictation {

inline constexpr std::chrono::seconds kStopWatchdogDelay{10};
// The sentence saying why a take that nobody stopped was stopped.
inline constexpr pages::Event<std::string> kRecordingForceStoppedEvent{"recording-force-stopped", pages::types::text};
inline constexpr std::string_view kForceStoppedHeadline =
    "The recording was stopped, but it could not be transcribed this time.";

// One check: acts only when take `take_number` is still recording and nobody is processing it.
// Releases the microphone, keeps the take, hides the pill, sets the tray back to ready and emits
// "recording-force-stopped" with the message.
void check_stop_handled(engine::TakeProgress& takes, DictationState& dictation, platform::Shell& shell,
                        tray::Tray& tray, std::uint64_t take_number);

// Arms the check for the current take, kStopWatchdogDelay from now on the runtime's clock.
// `takes`, `dictation`, `shell` and `tray` must outlive the runtime.
void spawn_stop_watchdog(TaskRuntime& runtime, engine::TakeProgress& takes, DictationState& dictation,
                         platform::Shell& shell, tray::Tray& tray);

}  // namespace ferrowhistle::dictation
