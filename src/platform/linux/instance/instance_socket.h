#pragma once
// The running program's one-instance socket as both ends see it: where it lives, the lock file
// that proves a program runs, the request lines and their answers, and asking the running program
// for one action. Only a socket of this user's own is trusted, in both directions: the file and
// its peer must belong to the user who asks. Kept free of everything heavy, since the small
// command-line client links it as well as the program.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/request_outcome.h"

namespace ferrowhistle::platform {

// The socket's path: "<identifier>.instance" in $XDG_RUNTIME_DIR when that is a folder of the
// user's own that nobody else may write to; else in the edition's data folder (whose database two
// programs must not share); else in "ferrowhistle-<uid>" of the system's temporary folder, made
// owner-only. Nothing when none can be had safely.
std::optional<std::filesystem::path> instance_socket_path(std::string_view identifier,
                                                          const std::optional<std::filesystem::path>& app_data_folder);
// The lock file beside the socket, held by the running program.
std::filesystem::path instance_lock_path(const std::filesystem::path& socket);
// The lock file beside the socket that a client starting the program holds, so that clients
// pressed together start one program between them.
std::filesystem::path instance_start_lock_path(const std::filesystem::path& socket);

// What is at the socket's place, when it is neither nothing nor a socket of this user's (a file, a
// folder, a link, someone else's socket): the sentence naming it, which the program logs and the
// client prints. The program leaves such a thing as it is and runs without its socket.
std::optional<std::string> socket_place_taken(const std::filesystem::path& socket);

// What may be asked of the running program.
enum class InstanceRequest { Show, ToggleRecording, QuickRecall };

// A request as it travels, one per connection: what is asked, when its client sent it and until
// when the client waits for the answer. The times are the machine's monotonic clock, which every
// process reads alike, so the program can tell a request nobody waits for any more.
struct RequestLine {
  InstanceRequest request;
  std::chrono::steady_clock::time_point sent;
  std::chrono::steady_clock::time_point deadline;
};
std::string_view request_name(InstanceRequest request);
std::string request_line(const RequestLine& line);
// Nothing for a line that is no whole request.
std::optional<RequestLine> parse_request_line(std::string_view line);
// The longest request line.
inline constexpr std::size_t kMaxRequestBytes = 64;

// What the program did with a request, as one line.
std::string answer_line(const InstanceAnswer& answer);
std::optional<InstanceAnswer> parse_answer_line(std::string_view line);
// The longest answer line.
inline constexpr std::size_t kMaxAnswerBytes = 1024;

inline constexpr std::string_view kNoAnswerText = "Ferrowhistle is already running but did not answer.";
// The answer to a line that is no request of this version: most likely a client of another version,
// after an update while the program ran.
inline constexpr std::string_view kRestartToAnswerText =
    "Ferrowhistle was updated while it was running. Quit Ferrowhistle and start it again, then try once more.";

// A descriptor closed when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The user the process at the other end of a connected socket runs as.
std::optional<uid_t> peer_user(int fd);
// Writes all of `text`; false when the connection broke.
bool send_all(int fd, std::string_view text);

// A lock file of the user's own, opened (a regular file, never through a link); the error says
// why it could not be.
std::expected<UniqueFd, std::string> open_lock_file(const std::filesystem::path& lock);
// Takes the exclusive lock without waiting; false when another process holds it.
bool take_lock(int fd);
// Whether a process holds the lock of this file now (tried and let go again at once).
bool lock_held(const std::filesystem::path& lock);

// How long a client waits: for the running program to answer, and for a program that holds the
// lock to open its socket (it is starting) or to let the lock go (it is ending).
struct InstanceWaits {
  std::chrono::milliseconds answer{15'000};
  std::chrono::milliseconds settle{10'000};
};

// What one attempt at asking found.
enum class Asked { Answered, NoAnswer, Ending, NotOurs, NobodyThere };
struct AskedAnswer {
  Asked asked = Asked::NobodyThere;
  std::optional<InstanceAnswer> answer;  // when Answered
};
// Connects, sends the request and waits for its answer at most `answer_wait`, the request's deadline.
AskedAnswer ask_instance_for_answer(const std::filesystem::path& socket, InstanceRequest request,
                                    std::chrono::milliseconds answer_wait);
Asked ask_instance(const std::filesystem::path& socket, InstanceRequest request, std::chrono::milliseconds answer_wait);

// Why asking the running program failed: it runs but did not answer (the text is kNoAnswerText),
// or the lock file or the socket's place cannot be had (the text says why).
struct RequestFailure {
  enum class Kind { NoAnswer, Unusable };
  Kind kind = Kind::Unusable;
  std::string text;
};

// Sends one request to the running program and waits for its answer. Nothing: no program runs.
std::expected<std::optional<InstanceAnswer>, RequestFailure> request_answer(const std::filesystem::path& socket,
                                                                            InstanceRequest request,
                                                                            InstanceWaits waits = {});
// The same, only whether a program answered.
std::expected<bool, std::string> send_instance_request(const std::filesystem::path& socket, InstanceRequest request,
                                                       InstanceWaits waits = {});

}  // namespace ferrowhistle::platform
