#pragma once
// The program once its libraries are loaded. The installed program is a small entry that answers
// --version and sets what the libraries read as they load, then loads the library that holds this
// function and calls it; the test build links it into one executable.

// Never returns.
extern "C" int ferrowhistle_program_main(int argc, char** argv);

namespace ferrowhistle::shell {

inline constexpr const char* kProgramMainSymbol = "ferrowhistle_program_main";
using ProgramMain = decltype(&ferrowhistle_program_main);

}  // namespace ferrowhistle::shell
