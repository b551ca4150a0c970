/*
 * Ends a take whose stop nobody handled, working from a delayed check. Arming notes the current
 * take's number; when the delay is over, the check claims the shared `processing` flag, confirms
 * that same take is still recording, and only then releases the microphone, keeps the take and
 * reports it.
 */
#include "services/dictation/stop_watchdog.h"

#include "core/log.h"
#include "services/dictation/keep_take.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/text_events.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

}  // namespace

void check_stop_handled(engine::TakeProgress& takes, DictationState& dictation, platform::Shell& shell,
                        tray::Tray& tray, std::uint64_t take_number) {
  Recording& recording = dictation.recording;
  bool expected = false;
  // The exchange tests and claims in one step, so of two contenders for the flag only one goes on.
  // When it is already held, the check leaves without clearing it, since the claim belongs to
  // someone else.
  if (!takes.processing.compare_exchange_strong(expected, true)) return;
  const bool still_recording = recording.is_recording->get();
  // A check armed for take 7 that finds `sequence` at 8 gives the flag back and leaves take 8
  // recording.
  if (!still_recording || takes.sequence.load() != take_number) {
    takes.processing.store(false);
    return;
  }
  kLog.warn("Stop requested {}s ago was not handled and the microphone is still on; releasing it",
            kStopWatchdogDelay.count());
  recording.stop_requested->store(true);
  release_microphone(recording, dictation.microphone);
  const std::string message = keep_untranscribed_take(
      recording, kForceStoppedHeadline, "stop request not handled in time", KeepFolders::current(dictation.temp_audio));
  // Nothing records any more, whether or not a window is open to hear about it.
  if (auto hidden = ui::hide_overlay(shell); !hidden) kLog.warn("Failed to hide the overlay: {}", hidden.error());
  if (auto shown = tray.update_tray_status(false); !shown) kLog.warn("Failed to update the tray: {}", shown.error());
  try {
    emit_text_event(shell, kRecordingForceStoppedEvent, message);
  } catch (const std::exception&) {
    // No window to tell: the take is kept either way.
  }
  takes.processing.store(false);
}

void spawn_stop_watchdog(TaskRuntime& runtime, engine::TakeProgress& takes, DictationState& dictation,
                         platform::Shell& shell, tray::Tray& tray) {
  // Read now rather than inside the callback, which would otherwise compare the number with
  // itself.
  const std::uint64_t take_number = takes.sequence.load();
  runtime.clock().run_after(kStopWatchdogDelay, [&takes, &dictation, &shell, &tray, take_number] {
    check_stop_handled(takes, dictation, shell, tray, take_number);
  });
}

}  // namespace ferrowhistle::dictation
