#pragma once
// Giving the memory of a large piece of work back to the system once it is freed: the allocator
// otherwise keeps the freed pages of its arenas for later, and a program that once answered with a
// library of a million records would hold gigabytes it no longer uses.
#include <cstddef>

namespace ferrowhistle::core {

// Answers and files at least this long are large enough to be worth it.
inline constexpr std::size_t kLargeWorkBytes = 4 * 1024 * 1024;

// Returns the freed memory of every arena to the system.
void return_freed_memory();

}  // namespace ferrowhistle::core
