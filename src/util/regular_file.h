#pragma once
// Opening a file a person chose, for reading. A pipe or a device behind the name (or behind a
// link to it) would hold the reader forever, so the name is opened without waiting and anything
// but a regular file is refused.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::regular_file {

enum class OpenRefusal {
  Missing,     // nothing by that name
  NotRegular,  // a folder, a pipe, a device or a socket
  Unreadable,  // the system refused to open it
};

struct OpenFailure {
  OpenRefusal refusal;
  int error = 0;  // errno for Missing and Unreadable
  // The system's text, or "not a regular file".
  std::string text() const;
};

class ReadableFile {
 public:
  explicit ReadableFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  int descriptor() const { return descriptor_; }
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // The name under which a library that only takes a path reaches this same open file.
  std::string descriptor_path() const;
  // Gives the descriptor to the caller, who closes it.
  int release();

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

std::expected<ReadableFile, OpenFailure> open_regular_file(const std::filesystem::path& path);

// The file's bytes from where it stands, at most limit + 1 of them (so that a caller sees a file
// that grew past its limit); errno when reading fails.
std::expected<std::string, int> read_up_to(const ReadableFile& file, std::uint64_t limit);

}  // namespace ferrowhistle::regular_file
