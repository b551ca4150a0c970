#pragma once
// A private virtual X server for one test: started on a free display number, stopped at the end.
#include <sys/types.h>

#include <string>

namespace ferrowhistle::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace ferrowhistle::testing
