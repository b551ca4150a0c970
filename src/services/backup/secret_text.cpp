/*
 * Gives each non-empty text its own anonymous mapping and overwrites that mapping before it is
 * released. A null bytes_ means that nothing is owned, which lets wipe() run repeatedly and a
 * moved-from object be destroyed without effect.
 */
#include "services/backup/secret_text.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace ferrowhistle::backup {

SecretText::SecretText(std::size_t size) : size_(size) {
  if (size == 0) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes map 8192, and 4096 stay 4096.
  mapped_ = (size + page - 1) / page * page;
  void* pages = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    mapped_ = size_ = 0;
    throw std::bad_alloc();
  }
  bytes_ = static_cast<char*>(pages);
  (void)::madvise(pages, mapped_, MADV_DONTDUMP);
  // Beyond the user's locked-memory limit the pages stay unlocked, and are still wiped.
  locked_ = ::mlock(pages, mapped_) == 0;
}

SecretText::SecretText(SecretText&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    // The old pages must go before bytes_ is replaced, or they would stay mapped with their text.
    wipe();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() {
  if (bytes_ == nullptr) return;
  // Overwriting comes before unlocking, so the pages cannot reach swap while they still hold text.
  OPENSSL_cleanse(bytes_, mapped_);
  if (locked_) ::munlock(bytes_, mapped_);
  ::munmap(bytes_, mapped_);
  bytes_ = nullptr;
  size_ = mapped_ = 0;
  locked_ = false;
}

}  // namespace ferrowhistle::backup
