#include "services/dictation/stop_watchdog.h"

#include "core/log.h"
#include "services/dictation/keep_take.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/text_events.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

}  // namespace

void check_stop_handled(AppState& state, engine::TakeProgress& takes, DictationState& dictation, platform::Shell& shell,
                        std::uint64_t take_number) {
  bool expected = false;
  if (!takes.processing.compare_exchange_strong(expected, true)) return;
  const bool still_recording = state.is_recording->get();
  if (!still_recording || takes.sequence.load() != take_number) {
    takes.processing.store(false);
    return;
  }
  kLog.warn("Stop requested {}s ago was not handled and the microphone is still on; releasing it",
            kStopWatchdogDelay.count());
  dictation.recording.stop_requested->store(true);
  release_microphone(state, dictation.microphone);
  const std::string message =
      keep_untranscribed_take(state, kForceStoppedHeadline, "stop request not handled by the window",
                              KeepFolders::current(dictation.temp_audio));
  try {
    emit_text_event(shell, kRecordingForceStoppedEvent, message);
  } catch (const std::exception&) {
    // No window to tell: the take is kept either way.
  }
  takes.processing.store(false);
}

void spawn_stop_watchdog(TaskRuntime& runtime, AppState& state, engine::TakeProgress& takes, DictationState& dictation,
                         platform::Shell& shell) {
  const std::uint64_t take_number = takes.sequence.load();
  runtime.clock().run_after(kStopWatchdogDelay, [&state, &takes, &dictation, &shell, take_number] {
    check_stop_handled(state, takes, dictation, shell, take_number);
  });
}

}  // namespace ferrowhistle::dictation
