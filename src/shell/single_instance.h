#pragma once
// One running program per user and edition. The first launch listens on a local socket in the
// user's runtime folder; a later launch finds it there, asks the running program to show its main
// window, and ends. Only a socket of this user's own is trusted, in both directions: the file
// and its peer must belong to the user who runs the program.
#include <sys/types.h>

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

class InstanceListener;

// What a launch found.
struct FirstInstance {
  std::unique_ptr<InstanceListener> listener;  // empty: no socket could be had, run without one
};
struct OtherInstanceShown {};
using InstanceClaim = std::variant<FirstInstance, OtherInstanceShown>;

// Asks a running program of this user and edition to show itself; when there is none, takes the
// socket for this one. The error: a program answers on the socket but did not confirm.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket);

// The socket of the running program. Once started, each request of a later launch of the same
// user runs `show` on the Qt thread and is answered.
class InstanceListener {
 public:
  // Takes the listening descriptor of the socket file at `path`, removed again on destruction.
  InstanceListener(int fd, std::filesystem::path path);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Call on the Qt thread once the application exists.
  void start(std::function<void()> show);

 private:
  void answer_one();

  int fd_;
  std::filesystem::path path_;
  std::optional<std::pair<dev_t, ino_t>> bound_file_;
  std::function<void()> show_;
  struct Notifier;
  std::unique_ptr<Notifier> notifier_;
};

}  // namespace ferrowhistle::shell
