#pragma once
// Picture files made at test time.
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrowhistle::test {

// A PNG whose header states width × height 1-bit grey pixels, with no pixel data: what a picture
// costs is known from its header alone.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  const auto crc32 = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  const auto be32 = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  const auto chunk = [&](std::string_view type, const std::string& data) {
    const std::string typed = std::string(type) + data;
    return be32(static_cast<std::uint32_t>(data.size())) + typed + be32(crc32(typed));
  };
  const std::string ihdr = be32(width) + be32(height) + std::string("\x01\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

}  // namespace ferrowhistle::test
