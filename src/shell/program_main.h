#pragma once
// The program once its libraries are loaded: it answers what the command line asks (--version, an
// action for the running program) or runs the program. The installed program is a small entry that
// takes the running program's lock and socket and sets what the libraries read as they load, then
// loads the library that holds this function and calls it; the test build links it into one
// executable.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/entry_take.h"

namespace ferrowhistle::shell {

// A connection the entry read from and did not answer (a request for a window, or one still
// coming): the program reads on from what came, until the deadline.
struct HeldConnection {
  int fd = -1;
  std::string read;
  std::chrono::steady_clock::time_point deadline;
};

// What the entry answered while the library loaded, handed to the program when it takes the
// socket over: the take pressed for (none when nobody pressed), the connections it holds, its
// notes for the program's log, and, when nobody pressed, the microphone it opened, not started: a
// press before the program's own sound system is up records through it rather than wait.
struct EntryHandOver {
  std::unique_ptr<platform::EntryTake> take;
  std::vector<HeldConnection> connections;
  std::vector<std::string> notes;
  std::unique_ptr<platform::EntryTake> unpressed;
};

// The entry's answering of presses on the socket, from the moment it took it until the program
// takes over.
class EntryPresses {
 public:
  // Stops answering (after the press it is answering, if any) and hands over.
  virtual EntryHandOver hand_over() = 0;
  // Blocks until the entry has done with setting up its microphone (which may never end): the
  // program's own sound system starts after it rather than competing with it at login.
  virtual void wait_for_sound_system() = 0;

 protected:
  ~EntryPresses() = default;
};

// What the entry took before it loaded the library (descriptors, -1 for none): the running
// program's lock, and its listening socket or why there is none, with the presses it answers on
// it meanwhile. Nothing taken: the program takes its place itself. With the socket, the entry has
// run the checks that can end a start before answering any press: `refused` is the sentence the
// start ends with (a press was told it), null when the program may run.
struct EntryClaim {
  int lock_fd = -1;
  int listening_fd = -1;
  const char* no_socket_reason = nullptr;
  EntryPresses* presses = nullptr;
  const char* refused = nullptr;
};

}  // namespace ferrowhistle::shell

// Returns only for a start that runs no program (its exit status). `claim` may be null.
extern "C" int ferrowhistle_program_main(int argc, char** argv, const ferrowhistle::shell::EntryClaim* claim);

namespace ferrowhistle::shell {

inline constexpr const char* kProgramMainSymbol = "ferrowhistle_program_main";
using ProgramMain = decltype(&ferrowhistle_program_main);

}  // namespace ferrowhistle::shell
