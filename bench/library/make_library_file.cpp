// Writes a copy of today's generated library (generated_library.h) of ROWS rows to FILE, for the
// benchmarks that drive the real program over a library of that size.
//   fw_make_library ROWS FILE
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "generated_library.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROWS FILE\n", argv[0]);
    return 2;
  }
  spdlog::set_level(spdlog::level::warn);
  const int rows = std::atoi(argv[1]);
  std::filesystem::copy_file(ferrowhistle::bench::cached_library(rows), argv[2],
                             std::filesystem::copy_options::overwrite_existing);
  return 0;
}
