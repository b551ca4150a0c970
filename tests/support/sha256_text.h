#pragma once
// SHA-256 of bytes as 64 lower-case hexadecimal digits, made independently of the program's own
// hashing, for tests that publish or check digests.
#include <openssl/evp.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace ferrowhistle::testing {

inline std::string sha256_text(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace ferrowhistle::testing
