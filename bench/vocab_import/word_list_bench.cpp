// Reading word-list files as the import preview does: a 50,000-row CSV file and a workbook of
// about 20 MB. Peak memory is the process's high-water mark, so run one benchmark per process
// (--benchmark_filter) to read it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "services/vocab_import/word_list_file.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"

namespace ferrowhistle::vocab_import {
namespace {

// Must include the categories written by the CSV benchmark, "names" and "general".
const std::vector<std::string> kCategories = {"general", "names", "technical", "insurance"};

// The alphabet has 64 characters, which divides the generator's 32-bit range evenly, so each is
// equally likely. At 6 random bits per character, compression can save only about a quarter. None
// of them is a comma, quote or angle bracket, so callers can place words in CSV or XML without
// escaping.
std::string random_word(std::mt19937& engine, std::size_t length) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  std::string word;
  for (std::size_t i = 0; i < length; ++i) word += kLetters[engine() % kLetters.size()];
  return word;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes, so 204,800 becomes 200 MB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times only the reading; callers must have finished and closed the file first. A parse error is
// reported as the benchmark's error text.
void read_file(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    auto parsed = read_word_list_file(path, kCategories);
    if (!parsed) state.SkipWithError(display(parsed.error()).c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  // The peak covers the whole process up to this point, including the memory used to generate the
  // file.
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_Csv50000Rows(benchmark::State& state) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "terms.csv").string();
  std::mt19937 engine(50'000);
  std::ofstream out(path);
  out << "Term,Sounds like,Category,Set\n";
  for (int i = 0; i < 50'000; ++i) {
    // The quotes keep two alternatives in one field, separated by a semicolon. Row 7 gets category
    // "general" and "Set 7"; every third row, starting at 0, gets "names", and the sets repeat
    // after 20 rows.
    out << random_word(engine, 14) << " " << random_word(engine, 8) << ",\"" << random_word(engine, 10) << "; "
        << random_word(engine, 12) << "\"," << (i % 3 == 0 ? "names" : "general") << ",Set " << i % 20 << "\n";
  }
  // Without this close, the last buffered rows would still be in the stream while the file is
  // being read.
  out.close();
  read_file(state, path);
}
BENCHMARK(BM_Csv50000Rows)->Unit(benchmark::kMillisecond);

void BM_Xlsx20MB(benchmark::State& state) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "terms.xlsx").string();
  std::mt19937 engine(20);
  std::string rows =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Term</t></is></c><c r="B1" t="inlineStr"><is><t>Alternatives</t></is></c></row>)";
  // Row 1 is the header, so data starts at 2 and the sheet has 149,999 data rows.
  for (int r = 2; r <= 150'000; ++r) {
    // Argument 0 is used for the row number and all three cell references, so r = 2 gives A2, B2
    // and C2. Column C holds a plain number and has no header cell.
    rows += fmt::format(R"(<row r="{0}"><c r="A{0}" t="inlineStr"><is><t>{1}</t></is></c>)"
                        R"(<c r="B{0}" t="inlineStr"><is><t>{2}</t></is></c><c r="C{0}"><v>{3}</v></c></row>)",
                        r, random_word(engine, 60), random_word(engine, 60), engine());
  }
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // it is read. Binary mode keeps the zip bytes unaltered.
  std::ofstream(path, std::ios::binary) << test::make_xlsx(test::sheet_xml(rows));
  read_file(state, path);
}
BENCHMARK(BM_Xlsx20MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::vocab_import
