/*
 * Formats 16 random bytes as a UUID and throws rather than return an id when the generator fails.
 */
#include "util/uuid.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace ferrowhistle::uuid {

std::string new_v4() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the secure random generator failed");
  // The high half of byte 6 is the version, 4 (AB becomes 4B); the top two bits of byte 8 are the
  // variant, binary 10 (FF becomes BF).
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

}  // namespace ferrowhistle::uuid
