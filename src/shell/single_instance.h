#pragma once
// One running program per user and edition. The proof of the running program is an exclusive lock
// on a file beside its socket, held as long as it runs; the socket in the user's runtime folder is
// how a later launch (or the command-line client) asks it to show its main window, to toggle
// recording or to open Quick Recall. The socket's place and its requests are shared with the
// client (platform/linux/instance/instance_socket.h).
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/linux/instance/instance_claim.h"
#include "platform/linux/instance/instance_socket.h"
#include "shell/program_main.h"

namespace ferrowhistle::shell {

using platform::instance_lock_path;
using platform::instance_socket_path;
using platform::InstanceRequest;
using platform::InstanceWaits;
using platform::send_instance_request;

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
  // Why there is no socket, to be logged once logging is set up.
  std::optional<std::string> no_socket_reason;
};
struct OtherInstanceShown {};
using InstanceClaim = std::variant<FirstInstance, OtherInstanceShown>;

// Asks a running program of this user and edition to show itself; when there is none, takes the
// lock and the socket for this one. The error: a program holds the lock but did not answer, or the
// lock file cannot be had.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket, InstanceWaits waits = {});
// This program's place, with the lock taken already (by the program's entry, with the socket too
// when it could be had; the socket is opened here when it was not tried).
FirstInstance take_over_instance(const std::filesystem::path& socket, platform::TakenInstance taken);

// A request read from a client, answered once through its connection (closed when it goes), from
// any thread.
class ClientRequest {
 public:
  ClientRequest(platform::RequestLine line, platform::UniqueFd connection);
  InstanceRequest request() const { return line_.request; }
  std::chrono::steady_clock::time_point sent() const { return line_.sent; }
  // False once the client's deadline passed or it closed its end: nobody waits for it any more,
  // so it must not run.
  bool still_wanted() const;
  // What was done; a request answered already, or whose client is gone, is left as it is.
  void answer(const platform::InstanceAnswer& answer);
  // Logged as dropped, with why.
  void drop();

 private:
  platform::RequestLine line_;
  mutable std::mutex mutex_;
  platform::UniqueFd connection_;
};

// The socket of the running program. A thread of its own accepts and reads the requests (each one
// short line, read within a deadline) and hands each one still wanted to the handler on that
// thread, in the order they came: the handler must not block it. A request whose client stopped
// waiting is dropped and logged, never run.
class InstanceListener {
 public:
  using Handler = std::function<void(std::shared_ptr<ClientRequest>)>;
  // How long a connection may take to send its request.
  static constexpr std::chrono::milliseconds kRequestDeadline{1'000};
  static constexpr int kBacklog = platform::kInstanceBacklog;

  // Takes the listening descriptor of the socket file at `path` (removed again on destruction)
  // and the lock.
  InstanceListener(int fd, std::filesystem::path path, std::unique_ptr<InstanceLock> lock);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Call once; before the window and the pages exist, so that a press during the start is read at
  // once. `held`: connections the entry read from and did not answer, read on first.
  void start(Handler handler, std::vector<HeldConnection> held = {});
  // For a start that ends before it runs, instead of start(): every request waiting now (`held`
  // and those on the socket, each read within its deadline) is answered `answer`; returns once
  // none waits.
  void answer_waiting(std::vector<HeldConnection> held, const platform::InstanceAnswer& answer);

 private:
  struct Reader;
  int fd_;
  std::filesystem::path path_;
  std::optional<std::pair<dev_t, ino_t>> bound_file_;
  std::unique_ptr<InstanceLock> lock_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace ferrowhistle::shell
