// Process entry.
#include "shell/run.h"

int main(int argc, char** argv) { ferrowhistle::shell::run(argc, argv); }
