#pragma once
// Sound files damaged at test time.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace ferrowhistle::test {

// Sets the total sample count of a FLAC file's stream information (36 bits ending at byte 25,
// right after the "fLaC" mark and the block header) to frames, as a damaged or hostile header
// would state it.
inline void state_flac_length(const std::filesystem::path& flac, std::uint64_t frames) {
  std::fstream file(flac, std::ios::in | std::ios::out | std::ios::binary);
  std::array<unsigned char, 8> field{};
  file.seekg(18);
  file.read(reinterpret_cast<char*>(field.data()), field.size());
  std::uint64_t packed = 0;
  for (unsigned char byte : field) packed = packed << 8 | byte;
  packed = (packed & ~((std::uint64_t{1} << 36) - 1)) | frames;
  for (int i = 7; i >= 0; --i, packed >>= 8) field[static_cast<std::size_t>(i)] = static_cast<unsigned char>(packed);
  file.seekp(18);
  file.write(reinterpret_cast<const char*>(field.data()), field.size());
}

}  // namespace ferrowhistle::test
