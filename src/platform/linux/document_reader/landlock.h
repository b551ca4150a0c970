#pragma once
// The kernel's Landlock file access rules, for a process that confines itself: once restricted it
// may open only what the rules name, and only for reading (and running), and, where the kernel
// scopes signals (version 6 and later), signal no process outside its confinement. Rules cannot
// be loosened later, and they pass to every thread and child.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::platform {

// The highest Landlock version the running kernel offers; 0 when it offers none (too old, or
// Landlock left out of the kernel's security modules at boot).
int landlock_version();

// The rules of one confinement, built up and then put in force on the calling process.
class LandlockRules {
 public:
  // Fails (with the system's text) where the kernel offers no Landlock.
  static std::expected<LandlockRules, std::string> create();
  LandlockRules(LandlockRules&& other) noexcept;
  LandlockRules& operator=(LandlockRules&& other) noexcept;
  LandlockRules(const LandlockRules&) = delete;
  LandlockRules& operator=(const LandlockRules&) = delete;
  ~LandlockRules();

  // Files in the folder and below (or the one file) may be read, listed and run. A path that is
  // missing is passed over.
  void allow_reading(const std::filesystem::path& path);
  // The open regular file may be opened again for reading, under any name; anything else is
  // refused.
  std::expected<void, std::string> allow_reading_file(int descriptor);
  // From now on the calling process opens only what the rules allow. Needs no-new-privileges set
  // first.
  std::expected<void, std::string> restrict_self();

 private:
  LandlockRules(int ruleset, std::uint64_t handled) : ruleset_(ruleset), handled_(handled) {}
  std::expected<void, std::string> add(int descriptor, std::uint64_t access);

  int ruleset_ = -1;
  std::uint64_t handled_ = 0;
};

}  // namespace ferrowhistle::platform
