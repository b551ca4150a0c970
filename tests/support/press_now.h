#pragma once
// A press of the recording toggle on the test's own thread, past the presses held at the start,
// its stopped take finished before it returns: what a press does once it has a thread, without
// the wait for one, so that a test reads what it did right after.
#include "services/dictation/take_presses.h"

namespace ferrowhistle::testing {

inline void press_now(dictation::TakePresses& presses) { presses.press_here(); }

}  // namespace ferrowhistle::testing
