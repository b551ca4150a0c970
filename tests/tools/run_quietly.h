#pragma once
#include <string>
#include <vector>

namespace ferrowhistle::test {

// Runs a program (looked up on PATH) without a shell, its output discarded; true when it
// exits with status 0.
bool run_quietly(std::vector<std::string> args);

}  // namespace ferrowhistle::test
