#pragma once
// The record an update keeps beside the program's folder while it exchanges that folder with a new
// version's, and what a start reads of it. Needs nothing but the C and C++ libraries (the JSON
// reader is headers only): the program's small entry puts back a version that never confirmed its
// start before it loads the program's library, which may be the very thing that does not load.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ferrowhistle::updates {

struct ExchangeRecord {
  std::filesystem::path held;  // after the exchange: the old version; before it: the new one
  std::uint64_t new_device = 0;
  std::uint64_t new_inode = 0;
  std::string version;  // the new one's
  bool confirmed = false;
  // A start put the version before it back: the next start removes the new one and tells the user.
  bool put_back = false;
};

// ".<folder name>-update-": what an install puts beside the program's folder begins with this.
std::string update_folder_prefix(const std::filesystem::path& program_folder);
// "<parent>/.<folder name>-exchange", beside the program's folder.
std::filesystem::path exchange_record_path(const std::filesystem::path& program_folder);
// The record as its file holds it (JSON). A folder name is bytes, not always UTF-8: such a path is
// kept as the list of its bytes, and read back the same.
std::string exchange_record_text(const ExchangeRecord& record);
// Nothing when no record can be read there: none, damaged, or something at its place that is not
// a regular file (never waited on).
std::optional<ExchangeRecord> read_exchange_record(const std::filesystem::path& program_folder);
// Whether a regular file (not a link) is at the record's place.
bool record_place_is_regular(const std::filesystem::path& program_folder);
// Writes the record on disk whole or not at all: aside, synced, renamed into place. The error says
// why it could not be.
std::expected<void, std::string> write_exchange_record(const std::filesystem::path& program_folder,
                                                       const ExchangeRecord& record);

// Only a folder an install made beside the program's is ever removed or moved on a record's word.
bool held_beside(const std::filesystem::path& program_folder, const std::filesystem::path& held);

// A folder's device and inode, the folder itself never a link.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder);

// An install holds this on both folders from before its record is written to its end, so that a
// start meanwhile (the new version's start check above all) leaves the exchange to it. The kernel
// lets go of it when the install's process ends, however it ends.
class ExchangeLock {
 public:
  // Waits for nothing: empty when another process holds it or the folder cannot be opened.
  static std::optional<ExchangeLock> try_take(const std::filesystem::path& folder);
  ExchangeLock(ExchangeLock&& other) noexcept;
  ExchangeLock& operator=(ExchangeLock&&) = delete;
  ~ExchangeLock();

 private:
  explicit ExchangeLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Run by the program's entry before it loads anything: when the program's folder holds a new
// version whose start the update never confirmed, and no install is at work on it, the version
// before it takes its place again (one rename). Returns the sentence saying so; the record, marked
// as put back, and the new version stay for the start's own settling to remove and tell.
std::optional<std::string> put_back_unconfirmed_version(const std::filesystem::path& program_folder);

}  // namespace ferrowhistle::updates
