#pragma once
// What a press of the recording toggle is told when it does not start or stop a take as asked;
// shared with the program's entry, which answers the presses made while the program loads.
#include <string>
#include <string_view>

namespace ferrowhistle::dictation {

inline constexpr std::string_view kStillProcessingText = "Still finishing the last dictation. Try again in a moment.";
inline constexpr std::string_view kMicrophoneText =
    "The microphone could not start. Check that it is connected, or choose another microphone in Settings.";
// When the sound system is the cause (it did not answer, say), its own sentence `why` leads.
inline std::string sound_system_stopped_microphone(std::string_view why) {
  if (why.ends_with('.')) why.remove_suffix(1);
  return std::string(why) +
         ", so the microphone could not start. Check that sound works on this computer, then press again.";
}
// A stop's answer to whoever pressed when the take holds no sound at all.
inline constexpr std::string_view kNothingRecordedText =
    "Recording stopped, but nothing was recorded: the microphone had not sent any sound yet. Start again and wait "
    "for \"Recording started.\" before speaking.";

}  // namespace ferrowhistle::dictation
