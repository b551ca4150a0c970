#pragma once
// A library of generated dictations for the benchmarks, one every ten minutes or so back from the
// end of today: texts from a small dictation vocabulary, so each of its words is in about half the
// rows (the worst case for ranking and search); "subrogation" is in one row of 200,
// "arbitration" in one of 50 and the name "Gruber" in one of 1,000; one row of 100 is starred. Making a million rows
// takes about two minutes, so each size is made once a day into FW_BENCH_CACHE (default ~/.cache/ferrowhistle-bench).
#include <filesystem>

namespace ferrowhistle::bench {

// The file of today's library of `rows` rows, made when it is not there yet.
std::filesystem::path cached_library(int rows);

}  // namespace ferrowhistle::bench
