/*
 * Computes SipHash with the round counts as parameters, so both public variants share one Hasher.
 * The constructor mixes the key into four state words, update() gathers bytes into 8-byte blocks
 * and compresses each full one, and finish() adds the last block and folds the state into 64 bits.
 * The result depends on the bytes and the key, not on how the input was split between update()
 * calls.
 */
#include "util/siphash.h"

#include <bit>

namespace ferrowhistle::siphash {
namespace {

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

std::uint64_t hash(Key key, std::string_view data, int c_rounds, int d_rounds) {
  Hasher hasher(key, c_rounds, d_rounds);
  hasher.update(data);
  return hasher.finish();
}

}  // namespace

Key key_from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  Key key;
  // From the highest byte down, so that bytes[0] and bytes[8] end up lowest, on a machine of
  // either byte order: bytes 01 02 00... give k0 = 0x0201.
  for (int i = 7; i >= 0; --i) {
    key.k0 = (key.k0 << 8) | bytes[static_cast<std::size_t>(i)];
    key.k1 = (key.k1 << 8) | bytes[static_cast<std::size_t>(i) + 8];
  }
  return key;
}

Hasher::Hasher(Key key, int compression_rounds, int finalisation_rounds)
    : v0_(key.k0 ^ 0x736f6d6570736575ULL),
      v1_(key.k1 ^ 0x646f72616e646f6dULL),
      v2_(key.k0 ^ 0x6c7967656e657261ULL),
      v3_(key.k1 ^ 0x7465646279746573ULL),
      c_rounds_(compression_rounds),
      d_rounds_(finalisation_rounds) {}

void Hasher::compress(std::uint64_t block) {
  v3_ ^= block;
  for (int i = 0; i < c_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= block;
}

void Hasher::update(std::string_view data) {
  for (char c : data) {
    // The place comes from the total length, so a block can span calls: the byte after 10 others
    // goes to shift 16.
    const unsigned shift = static_cast<unsigned>(length_ % 8) * 8;
    // Through unsigned char, since a negative char would be sign-extended over the higher bytes of
    // the block.
    tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << shift;
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
}

std::uint64_t Hasher::finish() const {
  // Works on a copy, so the hasher can take more input afterwards and be finished again.
  Hasher copy = *this;
  // The last block holds the 0 to 7 bytes left over, with the length modulo 256 in its top byte:
  // 11 bytes leave three and 0x0b on top. An input of whole blocks still gets this one, holding
  // just the length.
  copy.compress(copy.tail_ | (copy.length_ << 56));
  copy.v2_ ^= 0xff;
  for (int i = 0; i < copy.d_rounds_; ++i) sip_round(copy.v0_, copy.v1_, copy.v2_, copy.v3_);
  return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
}

std::uint64_t siphash13(Key key, std::string_view data) { return hash(key, data, 1, 3); }
std::uint64_t siphash24(Key key, std::string_view data) { return hash(key, data, 2, 4); }

}  // namespace ferrowhistle::siphash
