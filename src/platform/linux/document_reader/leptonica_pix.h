#pragma once
// An owned leptonica picture.
#include <leptonica/allheaders.h>

#include <memory>

namespace ferrowhistle::platform {

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace ferrowhistle::platform
