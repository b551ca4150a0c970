#pragma once
// Runs one piece of start-up work on its own named thread with a stack of a chosen size and waits
// for it: building the application context needs more stack than some platforms give threads.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace ferrowhistle::shell {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The error is the reason the thread could not be created or the work's exception text. The name
// is cut to the 15 bytes a thread name can hold.
std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                               std::function<void()> work);

}  // namespace ferrowhistle::shell
