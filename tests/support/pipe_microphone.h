#pragma once
// A test microphone of the test's own: a sound device reading a named pipe, whose openings are
// counted.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace ferrowhistle::test {

// Counts the openings of a pipe by its readers: each time one opens it, the writer's open returns;
// the writer then waits for that reader to close before it opens again.
class PipeOpenings {
 public:
  explicit PipeOpenings(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
    ::mkfifo(pipe_.c_str(), 0600);
    writer_ = std::thread([this] {
      while (!stopping_) {
        const int fd = ::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (!stopping_) ++count_;
        pollfd gone{.fd = fd, .events = 0, .revents = 0};
        while (!stopping_ && ::poll(&gone, 1, 100) == 0) {
        }
        ::close(fd);
      }
    });
  }
  ~PipeOpenings() {
    stopping_ = true;
    // A reader of our own releases a writer still waiting to open.
    const int release = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (release >= 0) ::close(release);
  }
  int count() const { return count_; }
  void reset() { count_ = 0; }

 private:
  std::filesystem::path pipe_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> count_{0};
  std::thread writer_;
};

// HOME set to a folder of its own whose sound configuration has the device "fwmic", reading the
// pipe "speech.pipe" there.
class PipeMicrophone {
 public:
  PipeMicrophone() : home_env_("HOME", home_.path().string()), openings_(home_.path() / "speech.pipe") {
    std::ofstream(home_.path() / ".asoundrc")
        << "pcm.fwmic { type file slave { pcm \"null\" } file \"/dev/null\" infile \""
        << (home_.path() / "speech.pipe").string() << "\" format \"raw\" }\n";
  }
  PipeOpenings& openings() { return openings_; }

 private:
  TempFolder home_;
  ScopedEnv home_env_;
  PipeOpenings openings_;
};

}  // namespace ferrowhistle::test
