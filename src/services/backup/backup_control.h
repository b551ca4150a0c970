#pragma once
// The backup area's own state: the lock of backup writes and password changes, the lock that lets
// one thread at a time make the device key, the user's automatic-backup switch, and the backup
// opened for the restore question.
#include <atomic>
#include <memory>
#include <mutex>

namespace ferrowhistle::backup {

class KeptPreview;

struct BackupControl {
  BackupControl();

  // Held by every backup write, export and backup password change.
  std::mutex writes;
  // Serialises the device key's reading and making across threads; a file lock does it across
  // processes.
  std::mutex device_key;
  // The user's automatic-backup switch; false at start, never stored by the core.
  std::atomic<bool> automatic{false};
  // Shared, so that its expiry timer can outlive it without reaching a freed object.
  std::shared_ptr<KeptPreview> kept_preview;
};

}  // namespace ferrowhistle::backup
