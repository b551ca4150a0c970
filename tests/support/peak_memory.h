#pragma once
// The process's peak resident memory, measured afresh: Linux forgets the old peak when "5" is
// written to /proc/self/clear_refs. For tests that hold hostile input to a memory bound.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <atomic>
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                              void (*on_free)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace ferrowhistle::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// AddressSanitizer keeps freed blocks aside instead of reusing them, and ThreadSanitizer adds
// shadow memory for every byte touched, so resident memory grows with all that work allocates,
// freed or not. There the peak of the live heap is counted instead, through the sanitizer's
// allocation hooks.
struct LiveHeap {
  std::atomic<std::int64_t> live{0};
  std::atomic<std::int64_t> peak{0};
};
inline constinit LiveHeap live_heap;

inline void live_heap_allocated(const volatile void*, std::size_t size) {
  const auto bytes = static_cast<std::int64_t>(size);
  const std::int64_t now = live_heap.live.fetch_add(bytes) + bytes;
  std::int64_t peak = live_heap.peak.load();
  while (now > peak && !live_heap.peak.compare_exchange_weak(peak, now)) {
  }
}

inline void live_heap_freed(const volatile void* pointer) {
  if (pointer != nullptr) live_heap.live.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}

inline LiveHeap& counted_live_heap() {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&live_heap_allocated, &live_heap_freed) != 0;
  (void)hooked;
  return live_heap;
}
#endif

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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  LiveHeap& heap = counted_live_heap();
  const std::int64_t start = heap.live.load();
  heap.peak.store(start);
  work();
  const std::int64_t peak = heap.peak.load();
  return peak > start ? static_cast<std::uint64_t>(peak - start) : 0;
#else
  reset_peak_memory();
  const std::uint64_t before = peak_memory_bytes();
  work();
  const std::uint64_t after = peak_memory_bytes();
  return after > before ? after - before : 0;
#endif
}

}  // namespace ferrowhistle::test
