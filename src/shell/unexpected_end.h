#pragma once
// The process ended by something the program did not ask for: a library that calls exit (the
// window toolkit and the X library do when the X display's connection is lost, say as the X server
// ends). A take being recorded is kept in the folder of recordings not transcribed first, and the
// log says so; then the process ends there, without the destructors that threads still running
// would trip over.
#include "services/audio/capture_target.h"

namespace ferrowhistle::shell {

// From now on, for the rest of the process, `take` is kept when the process is ended unasked.
void keep_take_at_unexpected_end(audio::CaptureTarget take);
// The program ends as it chose (a restart): an exit from now on is its own.
void ending_as_asked();
// A library is about to end the process: the take is kept and the process ends here, before exit's
// handlers destroy what other threads still use (exit runs the destructors of what was made after
// the take was watched before the watch's own handler).
void ending_unasked();

}  // namespace ferrowhistle::shell
