#include "services/dictation/stop_watchdog.h"

#include "core/log.h"
#include "services/dictation/keep_take.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/text_events.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

}  // namespace

void check_stop_handled(engine::TakeProgress& takes, DictationState& dictation, platform::Shell& shell,
                        std::uint64_t take_number) {
  Recording& recording = dictation.recording;
  bool expected = false;
  if (!takes.processing.compare_exchange_strong(expected, true)) return;
  const bool still_recording = recording.is_recording->get();
  if (!still_recording || takes.sequence.load() != take_number) {
    takes.processing.store(false);
    return;
  }
  kLog.warn("Stop requested {}s ago was not handled and the microphone is still on; releasing it",
            kStopWatchdogDelay.count());
  recording.stop_requested->store(true);
  release_microphone(recording, dictation.microphone);
  const std::string message =
      keep_untranscribed_take(recording, kForceStoppedHeadline, "stop request not handled in time",
                              KeepFolders::current(dictation.temp_audio));
  try {
    emit_text_event(shell, kRecordingForceStoppedEvent, message);
  } catch (const std::exception&) {
    // No window to tell: the take is kept either way.
  }
  takes.processing.store(false);
}

void spawn_stop_watchdog(TaskRuntime& runtime, engine::TakeProgress& takes, DictationState& dictation,
                         platform::Shell& shell) {
  const std::uint64_t take_number = takes.sequence.load();
  runtime.clock().run_after(kStopWatchdogDelay, [&takes, &dictation, &shell, take_number] {
    check_stop_handled(takes, dictation, shell, take_number);
  });
}

}  // namespace ferrowhistle::dictation
