#pragma once
// The process's peak resident memory, measured afresh: Linux forgets the old peak when "5" is
// written to /proc/self/clear_refs. For tests that hold hostile input to a memory bound.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace ferrowhistle::test {

// False when the system does not let the peak be reset.
inline bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// VmHWM of /proc/self/status in bytes; 0 when it cannot be read.
inline std::uint64_t peak_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmHWM:")) continue;
    std::istringstream fields(line.substr(6));
    std::uint64_t kilobytes = 0;
    fields >> kilobytes;
    return kilobytes * 1024;
  }
  return 0;
}

// The growth of the peak while work runs.
template <class Work>
std::uint64_t peak_growth(Work&& work) {
  reset_peak_memory();
  const std::uint64_t before = peak_memory_bytes();
  work();
  const std::uint64_t after = peak_memory_bytes();
  return after > before ? after - before : 0;
}

}  // namespace ferrowhistle::test
