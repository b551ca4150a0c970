#pragma once
// A place on the desktop in its physical pixels, for those who keep one without the shell.

namespace ferrowhistle::platform {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

}  // namespace ferrowhistle::platform
