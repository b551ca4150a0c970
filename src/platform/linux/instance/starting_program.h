#pragma once
// A program started by someone else (the desktop's autostart at login, a launcher) that has not
// taken the running program's lock yet: on a busy machine its entry takes a moment to get that far,
// and a client that started a program of its own meanwhile would make two.
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace ferrowhistle::platform {

// A process of this user, other than this one, that runs `program` (the file, links resolved).
std::optional<pid_t> process_running(const std::filesystem::path& program);

}  // namespace ferrowhistle::platform
