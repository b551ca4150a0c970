#pragma once
// Waits in real time for something another thread or process does, for tests that cannot see it
// happen any other way. The time allowed is generous: sanitizer builds run many times slower.
#include <chrono>
#include <thread>

namespace ferrowhistle::testing {

// True once `condition` holds; false if it still does not after `timeout`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ferrowhistle::testing
