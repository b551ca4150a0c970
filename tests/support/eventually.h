#pragma once
// Waits in real time for something another thread or process does, for tests that cannot see it
// happen any other way. The time allowed is generous: sanitizer builds run many times slower, and
// a busy machine answers late.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ferrowhistle::testing {

// How much longer than on a quiet machine a wait may take now: as the program's own waits for
// other programs do, the processes waiting to run per processor over the last minute, between 1
// and 4.
inline double load_scale() {
  double load[1] = {0};
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (::getloadavg(load, 1) != 1 || online <= 0) return 1;
  return std::clamp(load[0] / static_cast<double>(online), 1.0, 4.0);
}

// True once `condition` holds; false if it still does not after `timeout`, which is the time on a
// quiet machine: the deadline moves later while the machine is busier.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto start = std::chrono::steady_clock::now();
  double scale = load_scale();
  const auto deadline = [&] { return start + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout * scale); };
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline()) {
      scale = std::max(scale, load_scale());
      if (std::chrono::steady_clock::now() >= deadline()) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ferrowhistle::testing
