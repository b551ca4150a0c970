#pragma once
// What runs while a take records: the microphone level for the pages ten times a second, and
// live typing of text recognised during the take.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_event.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/dictation/partial_text_channel.h"

namespace ferrowhistle::platform {
class Shell;
class SyntheticKeys;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictation {

// The microphone's level while a take records, for the pages' meters.
inline constexpr pages::Event<float> kAudioLevelEvent{"audio-level", pages::types::number};
inline constexpr std::chrono::milliseconds kLevelPeriod{100};
inline constexpr std::size_t kLevelWindow = 1600;

inline constexpr std::chrono::milliseconds kLiveTypingFirstWait{300};
inline constexpr std::chrono::milliseconds kLiveTypingGather{80};
inline constexpr std::size_t kTypedUnitsPerKey = 20;  // UTF-16 code units one key event carries
inline constexpr std::chrono::milliseconds kBetweenKeys{10};

// The mean absolute value of the newest 1600 samples; 0 while the buffer holds 1600 or fewer.
float audio_level(const std::vector<float>& buffer);

// Every 100 ms while `is_recording` holds, sends "audio-level" with the level to every window; the
// first 100 ms after the start, the last at the first tick after the take stopped.
void emit_audio_levels(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                       Shared<bool> is_recording);

// Types `text` in pieces of at most 20 UTF-16 code units, 10 ms apart. Blocking.
std::expected<void, std::string> type_in_pieces(platform::SyntheticKeys& keys, std::string_view text);

struct LiveTypingTake {
  SharedFlag stop_requested;
  Shared<bool> is_recording;
  Shared<std::string> live_typed_text;
  // Counts what was typed, for the paste that follows; must outlive the typing.
  std::atomic<std::uint64_t>& typed_chars;
};

// Types what the take's recognition publishes, as it grows, into the focused application: after
// 300 ms, then 80 ms after each new value, the characters not typed yet, on the blocking pool.
// Ends when the take stops or the channel closes. Only appends: text that changes before the
// typed count is never corrected.
void live_type_partial_text(TaskRuntime& runtime, platform::SyntheticKeys& keys, LiveTypingTake take,
                            PartialTextReceiver partial_text);

}  // namespace ferrowhistle::dictation
