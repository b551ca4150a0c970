#pragma once
// The text a backup decrypts to, held where it leaves no trace: in pages of its own, locked
// against being written to swap where the system allows, left out of core dumps, and wiped
// before they are given back, whatever drops it.
#include <cstddef>
#include <string_view>

namespace ferrowhistle::backup {

class SecretText {
 public:
  SecretText() = default;
  // size bytes, all zero; throws std::bad_alloc when the system has no memory for them.
  explicit SecretText(std::size_t size);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();

  char* data() { return bytes_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_, size_}; }
  // Whether the system let the pages be locked in memory.
  bool locked() const { return locked_; }
  // Wipes and gives back the pages now; the text is empty afterwards.
  void wipe();

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
  bool locked_ = false;
};

}  // namespace ferrowhistle::backup
