#pragma once
// The running program's socket from the moment the entry took it until the program, its library
// loaded, takes it over: a thread of its own reads each request at once and answers the recording
// toggle with the microphone the entry opened, so that a press during the long load records from
// the press and is told "Recording started." when it does (what can end the start was asked
// before the first press was answered). Requests for a window wait for the program. Only the
// socket's answers are given here; the take is the program's to finish.
#include <chrono>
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
  // Answers on `listening_fd` (not taken: the program closes it) from now on.
  EarlyPresses(int listening_fd, EarlyMicrophone& microphone);
  // For a start that is going to end: each press is told `refused`, the sentence the program ends
  // with, and nothing records.
  EarlyPresses(int listening_fd, std::string refused);
  ~EarlyPresses();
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
  void note(std::string text);

  int listen_fd_;
  EarlyMicrophone* microphone_;
  std::optional<std::string> refused_;
  platform::UniqueFd wake_;
  std::vector<Connection> reading_;
  std::vector<Connection> held_;
  std::vector<std::string> notes_;
  std::optional<std::chrono::steady_clock::time_point> sound_system_until_;
  std::thread thread_;
};

}  // namespace ferrowhistle::entry
