/*
 * Turns a take's length and the machine's load into the two waits its recognition gets: the length
 * becomes a number of passes, the passes a quiet-machine deadline, and both waits are then
 * stretched by the load.
 */
#include "services/dictation/recognition_deadline.h"

#include <algorithm>
#include <cmath>

#include "platform/processors.h"
#include "services/paste/paste_desk.h"
#include "services/whisper/chunk_windows.h"

namespace ferrowhistle::dictation {
namespace {

// The windows a recognition of `audio_seconds` cuts: one, and one more per hop past the first.
double windows_in(double audio_seconds) {
  const double past_first = audio_seconds - whisper::kChunkWindowSeconds;
  if (past_first <= 0) return 1;
  // Rounded up, so a last partial hop counts as a whole window.
  return 1 + std::ceil(past_first / (whisper::kChunkWindowSeconds - whisper::kChunkOverlapSeconds));
}

}  // namespace

RecognitionLimits recognition_limits(double audio_seconds, double load_per_processor) {
  // A negative length counts as zero. Speech that fits one window gives 1 + 1 = 2 passes, so the
  // deadline before load is 60 + 2 * 600 = 1260 seconds.
  const auto passes = windows_in(std::max(audio_seconds, 0.0)) + 1;
  const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
      kRecognitionFloor + std::chrono::duration<double>(kRecognitionPerPass) * passes);
  return {
      paste::scaled_by_load(quiet, load_per_processor),
      paste::scaled_by_load(std::chrono::duration_cast<std::chrono::milliseconds>(kAbandonWait), load_per_processor)};
}

RecognitionLimits recognition_limits_now(double audio_seconds) {
  return recognition_limits(audio_seconds, platform::load_per_processor());
}

}  // namespace ferrowhistle::dictation
