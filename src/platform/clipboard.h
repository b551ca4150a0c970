#pragma once
// Reading the desktop clipboard's plain text. Reads wait at most the given time, so that a
// clipboard owner that does not answer never holds up the caller.
#include <chrono>
#include <optional>
#include <string>

namespace ferrowhistle::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's plain text as UTF-8 (empty when it holds none), or nothing when it could not
  // be read within timeout.
  virtual std::optional<std::string> read_text(std::chrono::milliseconds timeout) = 0;
};

}  // namespace ferrowhistle::platform
