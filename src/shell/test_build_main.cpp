// The test build of the program: one executable that links every library itself.
#include <errno.h>

#include "shell/program_main.h"

int main(int argc, char** argv) {
  // Libraries that name things after the program see the shipped program's name: the sound
  // system's JACK plugin cuts a client name past 31 characters and warns on the terminal.
  program_invocation_short_name = const_cast<char*>("ferrowhistle");
  return ferrowhistle_program_main(argc, argv, nullptr);
}
