#pragma once
// The running program's socket from the moment the entry took it until the program, its library
// loaded, takes it over: a thread of its own reads each request at once and answers the recording
// toggle with the microphone the entry opened, so that a press during the long load records from
// the press and is told "Recording started." when it does. A press while the entry still asks what
// can end the start records from the press all the same, and is answered once the checks have: a
// start that is going to end drops what it recorded and tells the press why. Requests for a window
// wait for the program. Only the socket's answers are given here; the take is the program's to
// finish.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "entry/early_microphone.h"
#include "platform/linux/instance/instance_socket.h"
#include "shell/program_main.h"

namespace ferrowhistle::entry {

class EarlyPresses final : public shell::EntryPresses {
 public:
  // Reads `listening_fd` (not taken: the program closes it) from now on; presses are answered once
  // checked() is called.
  EarlyPresses(int listening_fd, EarlyMicrophone& microphone);
  ~EarlyPresses();

  // The checks that can end the start have answered: none when the program may run, else the
  // sentence the program ends with, which each press is told (a take a press started meanwhile is
  // dropped, and nothing records from then on).
  void checked(std::optional<std::string> refused);
  EarlyPresses(const EarlyPresses&) = delete;
  EarlyPresses& operator=(const EarlyPresses&) = delete;

  shell::EntryHandOver hand_over() override;
  void wait_for_sound_system() override;

 private:
  struct Connection {
    platform::UniqueFd fd;
    std::string read;
    std::chrono::steady_clock::time_point deadline;
  };
  void run();
  void accept_one();
  // False when the connection is done with here: closed, answered, or held for the program.
  bool read_more(Connection& connection);
  void answer_press(Connection& connection, const platform::RequestLine& line);
  platform::InstanceAnswer toggle();
  // The start's press once the checks have answered: recording from the press, or dropped for a
  // start that ends.
  platform::InstanceAnswer answer_start(const std::expected<void, std::string>& started);
  void note(std::string text);

  int listen_fd_;
  EarlyMicrophone* microphone_;
  std::mutex checks_mutex_;
  std::condition_variable checks_answered_;
  bool checked_ = false;
  std::optional<std::string> refused_;
  platform::UniqueFd wake_;
  std::vector<Connection> reading_;
  std::vector<Connection> held_;
  std::vector<std::string> notes_;
  std::optional<std::chrono::steady_clock::time_point> sound_system_until_;
  std::thread thread_;
};

}  // namespace ferrowhistle::entry
