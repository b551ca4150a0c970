#pragma once
// How the recognition library's worker threads wait. Its OpenMP runtime spins while a thread waits
// for work unless told to sleep, and a spinning thread competes with every other busy program for
// the processor its peers need: on a loaded desktop one model load then takes minutes instead of
// seconds. The runtime reads its waiting policy once, when it is loaded; libraries the program
// links (the speech recogniser's, the resampler, a hashing library under Qt) load it with the
// program, before any code of ours runs.
namespace ferrowhistle::platform {

inline constexpr const char* kWaitPolicyVariable = "OMP_WAIT_POLICY";

// Sets the passive waiting policy unless the user chose one. When the runtime has already read
// its settings, the program starts itself again in place (same process, same arguments) so that
// it reads this one; only when that fails does the program go on as it is. Call first thing in
// main, before any thread exists. The installed program's entry sets the policy before it loads
// the libraries, so only a program that links them itself (the test build) starts again.
void settle_thread_waiting(char** argv);

}  // namespace ferrowhistle::platform
