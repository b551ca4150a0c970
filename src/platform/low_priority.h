#pragma once
// Work that competes with what the user waits for (a speech model loading again while a take
// records) runs on a thread of lower priority, so that the capture and the answers to presses get
// the processor first on a busy machine. The priority is the thread's own: threads it starts
// inherit it, and the thread that waits for it keeps its own.
#include <functional>

namespace ferrowhistle::platform {

// How much lower than the caller's (in nice steps).
inline constexpr int kLowPriorityStep = 10;

// Runs `work` on a thread of its own at lower priority and waits for it.
void run_at_low_priority(const std::function<void()>& work);

}  // namespace ferrowhistle::platform
