#pragma once
// One running program per user and edition. The proof of the running program is an exclusive lock
// on a file beside its socket, held as long as it runs; the socket in the user's runtime folder is
// how a later launch asks it to show its main window (or to toggle recording, or to open Quick
// Recall) before ending. Only a socket of this user's own is trusted, in both directions: the file
// and its peer must belong to the user who runs the program.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace ferrowhistle::shell {

// The socket's path: "<identifier>.instance" in $XDG_RUNTIME_DIR when that is a folder of the
// user's own that nobody else may write to; else in the edition's data folder (whose database two
// programs must not share); else in "ferrowhistle-<uid>" of the system's temporary folder, made
// owner-only. Nothing when none can be had safely.
std::optional<std::filesystem::path> instance_socket_path(std::string_view identifier,
                                                          const std::optional<std::filesystem::path>& app_data_folder);
// The lock file beside the socket.
std::filesystem::path instance_lock_path(const std::filesystem::path& socket);

// What a later launch may ask of the running program.
enum class InstanceRequest { Show, ToggleRecording, QuickRecall };

// The exclusive lock of the running program, released when destroyed (or when the process ends).
class InstanceLock {
 public:
  explicit InstanceLock(int fd);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  int fd_;
};

class InstanceListener;

// What a launch found.
struct FirstInstance {
  std::unique_ptr<InstanceLock> lock;          // held by the listener when there is one
  std::unique_ptr<InstanceListener> listener;  // empty: no socket could be had, run without one
};
struct OtherInstanceShown {};
using InstanceClaim = std::variant<FirstInstance, OtherInstanceShown>;

// How long a later launch waits: for the running program to answer, and for a program that holds
// the lock to open its socket (it is starting) or to let the lock go (it is ending).
struct InstanceWaits {
  std::chrono::milliseconds answer{15'000};
  std::chrono::milliseconds settle{10'000};
};

// Asks a running program of this user and edition to show itself; when there is none, takes the
// lock and the socket for this one. The error: a program holds the lock but did not answer, or the
// lock file cannot be had.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket,
                                                         InstanceWaits waits = {});

// Sends one request to the running program and waits for its answer. False: no program runs.
// The error: one runs but did not answer.
std::expected<bool, std::string> send_instance_request(const std::filesystem::path& socket, InstanceRequest request,
                                                       InstanceWaits waits = {});

// The socket of the running program. A thread of its own accepts and reads the requests (each one
// short line, read within a deadline); each request runs its handler on the Qt thread and is
// answered once it ran.
class InstanceListener {
 public:
  using Handler = std::function<void(InstanceRequest)>;
  // The longest request line, and how long a connection may take to send it.
  static constexpr std::size_t kMaxRequestBytes = 64;
  static constexpr std::chrono::milliseconds kRequestDeadline{1'000};

  // Takes the listening descriptor of the socket file at `path` (removed again on destruction)
  // and the lock.
  InstanceListener(int fd, std::filesystem::path path, std::unique_ptr<InstanceLock> lock);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Call on the Qt thread once the application exists.
  void start(Handler handler);

 private:
  struct Reader;
  int fd_;
  std::filesystem::path path_;
  std::optional<std::pair<dev_t, ino_t>> bound_file_;
  std::unique_ptr<InstanceLock> lock_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace ferrowhistle::shell
