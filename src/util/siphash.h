#pragma once
// SipHash-1-3 (one compression round per block, three finalisation rounds) and SipHash-2-4, 64-bit
// output. Ids written by earlier dictionary versions and the fingerprints of pasted fields use 1-3.
#include <array>
#include <cstdint>
#include <string_view>

namespace ferrowhistle::siphash {

// The 128-bit key as two little-endian words (bytes 0..7 and 8..15).
struct Key {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The key made of 16 bytes in order.
Key key_from_bytes(const std::array<std::uint8_t, 16>& bytes);

std::uint64_t siphash13(Key key, std::string_view data);
std::uint64_t siphash24(Key key, std::string_view data);

// Incremental form, for input that comes in pieces; the same value as hashing the pieces joined.
class Hasher {
 public:
  Hasher(Key key, int compression_rounds, int finalisation_rounds);
  void update(std::string_view data);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  int c_rounds_;
  int d_rounds_;
  std::uint64_t tail_ = 0;  // bytes not yet forming a whole block, little-endian
  std::uint64_t length_ = 0;
};

}  // namespace ferrowhistle::siphash
