#pragma once
// The program's entry's capture process: split off from the entry before the entry starts a thread
// or loads the program's library, it opens the system's default microphone and records when the
// entry asks. Loading the program's library holds the system's loader for seconds at login, and in
// the entry's own process whatever needs the loader meanwhile waits for all of it: setting
// PipeWire's device loads its converters through the loader. A process of its own has a loader of
// its own, so a press during that load records from the press on any device.
//
// A sound server's device (PulseAudio's and PipeWire's plugins) connects a recording stream once
// set, which the desktop shows as the microphone in use: it is only opened at the launch, set at a
// press and closed again after the take. Any other device is set at once: it shows nothing, and the
// press only starts it. The sound library (ALSA, under every sound server) is loaded by name rather
// than linked: the entry links nothing but the C and C++ libraries.
#include <sys/types.h>

namespace ferrowhistle::entry {

// Runs the capture process on its ends of the link and the sound's pipe, and ends it: when the
// entry (`entry`, its parent) ends or closes its end, and when the device could not be opened.
[[noreturn]] void run_capture_process(int link, int sound, pid_t entry);

}  // namespace ferrowhistle::entry
