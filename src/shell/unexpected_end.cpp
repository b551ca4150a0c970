/*
 * Remembers the take being recorded and, when the process ends without having been asked to,
 * writes its samples out and ends the process at once. Two ways lead there: the exit handler that
 * the first `keep_take_at_unexpected_end` registers, and a direct call of `ending_unasked`. Both
 * do nothing once `ending_as_asked` has been called.
 */
#include "shell/unexpected_end.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/paths.h"
#include "services/dictation/keep_take.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::end"};
constexpr std::string_view kEndedWhileRecording =
    "Ferrowhistle was ended while it was recording (its display may have gone away).";

std::atomic<bool> asked_to_end{false};
std::atomic<bool> ending{false};

// Read as the process ends: never destroyed.
std::optional<audio::CaptureTarget>& watched_take() {
  static auto* take = new std::optional<audio::CaptureTarget>();
  return *take;
}
std::mutex& watched_take_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

[[noreturn]] void keep_take_and_end() {
  // Another thread is ending the process already: it ends this one too.
  if (ending.exchange(true)) {
    while (true) ::pause();
  }
  std::vector<float> samples;
  std::uint32_t rate = 0;
  {
    // The samples are copied under the lock, and the slower writing to disk happens after it is
    // released.
    const std::lock_guard lock(watched_take_mutex());
    if (const auto& take = watched_take()) {
      samples = *take->audio_buffer->lock();
      rate = take->sample_rate->get();
    }
  }
  // No watched take and a watched one with an empty buffer both end up here, and nothing is
  // written.
  if (samples.empty()) {
    kLog.error("Ferrowhistle was ended by a library it uses (its display may have gone away); no take was recording");
  } else {
    const std::string said = dictation::keep_untranscribed_samples(
        samples, rate, kEndedWhileRecording, "the program was ended while it recorded",
        dictation::KeepFolders{platform::paths::app_data_folder(), std::nullopt});
    kLog.error("{}", said);
  }
  // This can run inside an exit handler, where calling `exit` again is undefined; `_Exit` runs no
  // further handlers.
  std::_Exit(1);
}

extern "C" void keep_take_at_exit() {
  if (asked_to_end.load()) return;
  keep_take_and_end();
}

}  // namespace

void keep_take_at_unexpected_end(audio::CaptureTarget take) {
  {
    const std::lock_guard lock(watched_take_mutex());
    watched_take() = std::move(take);
  }
  static std::once_flag registered;
  // Registered once, however often the watched take is replaced.
  std::call_once(registered, [] { std::atexit(keep_take_at_exit); });
}

void ending_as_asked() { asked_to_end.store(true); }

void ending_unasked() {
  if (asked_to_end.load()) return;
  keep_take_and_end();
}

}  // namespace ferrowhistle::shell
