// The document reading helper: ferrowhistle-document-reader <pdf|picture> <memory bytes>
// <processor seconds> <file>. Started by the program for each PDF file or picture it reads.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/linux/document_reader/document_reader_confinement.h"
#include "platform/linux/document_reader/document_reading_service.h"

namespace {

template <typename Number>
bool parse(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory_bytes = 0;
  unsigned cpu_seconds = 0;
  if (argc != 5 || !parse(argv[2], memory_bytes) || !parse(argv[3], cpu_seconds)) {
    std::cerr << "usage: ferrowhistle-document-reader <pdf|picture> <memory bytes> <processor seconds> <file>\n";
    return EXIT_FAILURE;
  }
  // Limited before the file is opened: everything the file makes this process do counts.
  if (!ferrowhistle::platform::limit_this_process(memory_bytes, cpu_seconds)) return EXIT_FAILURE;
  if (!ferrowhistle::platform::confine_document_reader(argv[4])) return EXIT_FAILURE;
  std::ios::sync_with_stdio(false);
  ferrowhistle::platform::serve_document_reading(argv[1], argv[4], std::cin, std::cout);
  return EXIT_SUCCESS;
}
