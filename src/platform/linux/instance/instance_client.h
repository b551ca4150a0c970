#pragma once
// The small command-line client the desktop's keyboard settings bind: it hands one action to the
// running program through its socket and ends with the program's answer; with no program running
// it starts the program beside it and hands the action to that one. Each wait has a deadline.
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>

#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::platform {

inline constexpr std::string_view kClientUsage =
    "Usage: ferrowhistle-ctl --toggle-recording | --quick-recall | --show | --help";

struct ClientWaits {
  // Asking a program that runs. It answers once it is set up, which takes long on a busy machine
  // when it is starting (pressed during a start at login, say): the request waits in it meanwhile.
  InstanceWaits running{.answer = std::chrono::milliseconds(60'000), .settle = std::chrono::milliseconds(10'000)};
  // A program this client (or another one pressed at the same time) started: until it answers.
  std::chrono::milliseconds start{60'000};
};

struct ClientPlaces {
  std::filesystem::path socket;
  std::filesystem::path program;  // started when none runs
};

// Where the client's lines go, each with its newline.
using ClientLines = std::function<void(std::string_view line)>;

// Runs the client for its arguments (without the program's own name): 0 when the program did
// what was asked (what it did on `said`; --help, the usage), 1 with a sentence on `errors` when it
// did not, did not answer or could not be started, 2 for arguments it does not take.
int run_instance_client(std::span<const std::string_view> arguments, const ClientPlaces& places,
                        const ClientWaits& waits, const ClientLines& said, const ClientLines& errors);

// The same onto streams. The client's own program writes to its descriptors instead: the
// standard streams' set-up is a good part of a small program's start.
inline int run_instance_client(std::span<const std::string_view> arguments, const ClientPlaces& places,
                               const ClientWaits& waits, std::ostream& said, std::ostream& errors) {
  return run_instance_client(
      arguments, places, waits, [&said](std::string_view line) { said << line; },
      [&errors](std::string_view line) { errors << line; });
}

}  // namespace ferrowhistle::platform
