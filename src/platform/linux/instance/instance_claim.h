#pragma once
// Taking the place of the running program: its lock, then its socket. The program's small entry
// does this before it loads the program's library (which takes seconds on a busy machine), so that
// a client pressed meanwhile finds a program starting, sends its request to the socket and waits for
// the answer instead of starting a program of its own; the program takes both over.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::platform {

// Connections the system keeps waiting in the socket while the program is busy (presses while it
// starts).
inline constexpr int kInstanceBacklog = 64;

// The socket's listening descriptor, bound (owner-only) and listening with `backlog`, after a dead
// program's socket file left there was removed. The error says why there is none: the place holds
// something else, or the socket could not be bound. Call while no other thread runs: the file's
// mode is set through the process's mask.
std::expected<UniqueFd, std::string> listen_at_instance_socket(const std::filesystem::path& socket, int backlog);

// What the entry took for the program: the lock, and the listening socket or why there is none.
struct TakenInstance {
  UniqueFd lock;
  UniqueFd listening;
  std::optional<std::string> no_socket_reason;
};
// Takes the lock without waiting and then the socket. Nothing when another process holds the lock
// or the lock file cannot be had: the program finds out again and says why.
std::optional<TakenInstance> take_free_instance(const std::filesystem::path& socket, int backlog);

}  // namespace ferrowhistle::platform
