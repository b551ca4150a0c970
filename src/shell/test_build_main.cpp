// The test build of the program: one executable that links every library itself.
#include "shell/program_main.h"

int main(int argc, char** argv) { return ferrowhistle_program_main(argc, argv, nullptr); }
