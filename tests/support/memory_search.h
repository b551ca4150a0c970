#pragma once
// How many copies of a text this process's memory holds: every readable mapping read through
// /proc/self/mem, freed heap and dead stack included. For tests that show a secret leaves no trace.
// The needle's own bytes and the search's buffer are left out; so are mappings too large to be
// anything but a sanitizer's shadow.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace ferrowhistle::test {

inline std::size_t copies_in_memory_searched(std::string_view needle) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::uint64_t kLargestSearched = std::uint64_t{16} << 30;
  if (needle.empty()) return 0;
  // The buffer is a mapping of its own, so that nothing the search copies is found again.
  void* mapped = ::mmap(nullptr, kChunk + needle.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 0;
  auto* buffer = static_cast<char*>(mapped);
  const auto buffer_start = reinterpret_cast<std::uintptr_t>(buffer);
  const auto needle_start = reinterpret_cast<std::uintptr_t>(needle.data());
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  std::size_t copies = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; memory >= 0 && std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields, name);
    if (permissions.empty() || permissions[0] != 'r') continue;
    if (name.find("[vvar") != std::string::npos || name.find("[vsyscall]") != std::string::npos) continue;
    const std::uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (end - start > kLargestSearched) continue;
    std::size_t carried = 0;  // the last bytes of the previous chunk, for a copy across the seam
    for (std::uint64_t at = start; at < end;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
      const ssize_t got = ::pread(memory, buffer + carried, want, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::string_view seen(buffer, carried + static_cast<std::size_t>(got));
      for (std::size_t found = seen.find(needle); found != std::string_view::npos;
           found = seen.find(needle, found + 1)) {
        const std::uint64_t address = at - carried + found;
        // The buffer may share its mapping with its neighbours; what it holds was copied here.
        const bool in_buffer = address >= buffer_start && address < buffer_start + kChunk + needle.size();
        if (address != needle_start && !in_buffer) ++copies;
      }
      carried = std::min(needle.size() - 1, seen.size());
      std::memmove(buffer, seen.data() + seen.size() - carried, carried);
      at += static_cast<std::uint64_t>(got);
    }
  }
  if (memory >= 0) ::close(memory);
  ::munmap(mapped, kChunk + needle.size());
  return copies;
}

inline std::size_t copies_in_own_memory(std::string_view needle) {
  // The first search in a process binds the C library's functions it calls, and the binding saves
  // the vector registers (which may hold the needle) on the stack: a search for something else
  // binds them first.
  static const std::size_t bound = copies_in_memory_searched("\x01search-warm-up\x02");
  (void)bound;
  return copies_in_memory_searched(needle);
}

}  // namespace ferrowhistle::test
