/*
 * Builds a Landlock rule set through raw system calls and puts it in force. create asks the
 * kernel's version and declares the file rights to be controlled, the allow_ methods grant some of
 * them back on chosen paths, and restrict_self applies the result, so grants have to come before
 * it. The object owns the rule set's descriptor and hands it on when moved.
 */
#include "platform/linux/document_reader/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ferrowhistle::platform {
namespace {

// Rights of later versions than the system's headers know.
constexpr std::uint64_t kTruncate = 1ULL << 14;     // version 3
constexpr std::uint64_t kIoctlDevice = 1ULL << 15;  // version 5
// Version 6: signals only to processes inside the same confinement.
constexpr int kScopeVersion = 6;
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The rule set's attributes as version 6 lays them out; older kernels are given the first field
// only.
struct RulesetAttributes {
  std::uint64_t handled_access_fs = 0;
  // Left at zero, so these rules restrict no network access; the field keeps scoped at its place
  // in the layout.
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};

constexpr std::uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
// The kernel refuses a rule that puts the folder right READ_DIR on a plain file, so allow_reading
// chooses its rights by type.
constexpr std::uint64_t kReadBeneath =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;

// Every file right the kernel's version knows is handled, so each one not granted is refused.
std::uint64_t handled_rights(int version) {
  // Bits 0 to 12, the rights of version 1. Naming a right the kernel does not know makes create
  // fail, hence the steps: version 4 gets bits 0 to 14 but not 15.
  std::uint64_t rights = (1ULL << 13) - 1;
  if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) rights |= kTruncate;
  if (version >= 5) rights |= kIoctlDevice;
  return rights;
}

// Reads errno, so call it straight after the failing call.
std::string system_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

int landlock_version() {
  // With this flag the call returns the version number and makes no descriptor; a kernel without
  // Landlock, or with it disabled, returns an error, reported as 0.
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version > 0 ? static_cast<int>(version) : 0;
}

std::expected<LandlockRules, std::string> LandlockRules::create() {
  const int version = landlock_version();
  if (version == 0) return std::unexpected(std::string("the kernel offers no Landlock"));
  RulesetAttributes attributes;
  attributes.handled_access_fs = handled_rights(version);
  std::size_t size = sizeof attributes.handled_access_fs;
  // Version 5 is given 8 bytes, version 6 all 24.
  if (version >= kScopeVersion) {
    attributes.scoped = kScopeSignal;
    size = sizeof attributes;
  }
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
  if (ruleset < 0) return std::unexpected(system_text("Landlock rules could not be made"));
  return LandlockRules(static_cast<int>(ruleset), attributes.handled_access_fs);
}

LandlockRules::LandlockRules(LandlockRules&& other) noexcept
    : ruleset_(std::exchange(other.ruleset_, -1)), handled_(other.handled_) {}

LandlockRules& LandlockRules::operator=(LandlockRules&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it goes on using.
  if (this != &other) {
    if (ruleset_ >= 0) ::close(ruleset_);
    ruleset_ = std::exchange(other.ruleset_, -1);
    handled_ = other.handled_;
  }
  return *this;
}

LandlockRules::~LandlockRules() {
  if (ruleset_ >= 0) ::close(ruleset_);
}

std::expected<void, std::string> LandlockRules::add(int descriptor, std::uint64_t access) {
  landlock_path_beneath_attr rule{};
  // The kernel rejects a rule naming a right the set does not handle, so such rights are dropped
  // first.
  rule.allowed_access = access & handled_;
  rule.parent_fd = descriptor;
  if (::syscall(SYS_landlock_add_rule, ruleset_, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
    return std::unexpected(system_text("a Landlock rule could not be added"));
  }
  return {};
}

// A path that cannot be opened or added is passed over silently and stays unreadable once the
// rules are in force. Links are followed, so the rule lands on their target.
void LandlockRules::allow_reading(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (descriptor < 0) return;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0) {
    (void)add(descriptor, S_ISDIR(status.st_mode) ? kReadBeneath : kReadFile | LANDLOCK_ACCESS_FS_EXECUTE);
  }
  ::close(descriptor);
}

// Takes an open descriptor, so the rule covers the file already opened, whatever its name points
// to later. The caller still has to close it.
std::expected<void, std::string> LandlockRules::allow_reading_file(int descriptor) {
  // A folder's read right would reach every file below it.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::unexpected(system_text("the file could not be examined"));
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
  return add(descriptor, kReadFile);
}

// Cannot be undone. An unprivileged process must have set no-new-privileges first, as
// confine_document_reader does. It binds the calling thread and those it starts afterwards, not
// threads already running.
std::expected<void, std::string> LandlockRules::restrict_self() {
  if (::syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0) {
    return std::unexpected(system_text("the Landlock rules could not be put in force"));
  }
  return {};
}

}  // namespace ferrowhistle::platform
