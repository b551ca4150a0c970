#pragma once
// The hidden named temporaries that exports write where the file system has no unnamed files. Each
// is locked by the export writing it and noted, while it exists, in a record folder of the
// program's own, so that a start after a crash finds it again wherever it was written.
//
// A note is a link in the record folder whose target is the temporary's path and whose name holds
// the temporary's device and inode: the start removes only that very file, found by that path
// with no link and no "." or ".." on the way. Notes of the earlier kind (a name of 16 hex digits
// alone) say nothing of which file they meant: they are dropped and remove nothing; the next
// export to that folder clears a leftover of theirs older than a minute.
#include <filesystem>
#include <optional>
#include <string>

namespace ferrowhistle::exports {

// Where the notes go from now on; call once at start, before any export. The folder is made
// owner-only; a link, or anything not a folder of this user's, at its place is left as it is and
// nothing is noted.
void note_named_temporaries_in(const std::filesystem::path& record_folder);

// A named temporary held by the export writing it: locked, and noted, until it goes.
class HeldTemporary {
 public:
  // fd: the temporary's open descriptor, duplicated here; the lock is taken on it.
  HeldTemporary(int fd, const std::filesystem::path& temporary);
  HeldTemporary(HeldTemporary&& other) noexcept;
  HeldTemporary& operator=(HeldTemporary&&) = delete;
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;
  // Call once the temporary is renamed away or removed.
  ~HeldTemporary();

 private:
  int lock_fd_ = -1;
  int record_fd_ = -1;
  std::optional<std::string> note_;
};

// Removes each noted temporary that no export holds (its writer died), and its note. Run at start.
void remove_abandoned_temporaries();

}  // namespace ferrowhistle::exports
