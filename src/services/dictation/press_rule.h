#pragma once
// What a press of the recording toggle does, decided in one place from what it finds: the
// program's entry answering presses while the program loads, the early take while the program
// starts, and the take's presses once it runs each ask this rule and carry its answer out. Free of
// every dependency: the entry, which links only the C and C++ libraries, asks it too.
#include <chrono>

namespace ferrowhistle::dictation {

// How long presses wait for the sound system to come up, all together from the first one: a sound
// system that is slow or stuck (a server that accepts and never answers) makes one press wait, not
// each of a row of them, and delays nothing else of the start.
inline constexpr std::chrono::seconds kSoundSystemWait{10};

// How long the microphone runs on after a stop's press, for the take's last words: every stop
// alike, the program's, the early take's and the entry's.
inline constexpr std::chrono::milliseconds kStopTail{400};

// What a press finds.
struct PressFinds {
  // A take a press stopped is still being finished (or waits for the program to finish it).
  bool stopped_take_finishing = false;
  bool recording = false;
  // A take is being transcribed.
  bool transcribing = false;
};

enum class PressAction {
  Start,
  Stop,
  TellStillFinishing,  // kStillProcessingText
};

constexpr PressAction press_action(PressFinds finds) {
  if (finds.stopped_take_finishing) return PressAction::TellStillFinishing;
  if (finds.recording) return PressAction::Stop;
  if (finds.transcribing) return PressAction::TellStillFinishing;
  return PressAction::Start;
}

}  // namespace ferrowhistle::dictation
