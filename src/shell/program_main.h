#pragma once
// The program once its libraries are loaded: it answers what the command line asks (--version, an
// action for the running program) or runs the program. The installed program is a small entry that
// takes the running program's lock and socket and sets what the libraries read as they load, then
// loads the library that holds this function and calls it; the test build links it into one
// executable.

namespace ferrowhistle::shell {

// What the entry took before it loaded the library (descriptors, -1 for none): the running
// program's lock, and its listening socket or why there is none. Nothing taken: the program takes
// its place itself.
struct EntryClaim {
  int lock_fd = -1;
  int listening_fd = -1;
  const char* no_socket_reason = nullptr;
};

}  // namespace ferrowhistle::shell

// Returns only for a start that runs no program (its exit status). `claim` may be null.
extern "C" int ferrowhistle_program_main(int argc, char** argv, const ferrowhistle::shell::EntryClaim* claim);

namespace ferrowhistle::shell {

inline constexpr const char* kProgramMainSymbol = "ferrowhistle_program_main";
using ProgramMain = decltype(&ferrowhistle_program_main);

}  // namespace ferrowhistle::shell
