#pragma once
// On X11 any client may read the focused window and send keys through the XTEST extension; there
// is no per-program grant. Reaching other programs therefore means the display offers XTEST,
// asked anew each time.
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop_services.h"

typedef struct _XDisplay Display;

namespace ferrowhistle::platform {

class X11Accessibility final : public Accessibility {
 public:
  // Nothing when no X display can be opened.
  static std::unique_ptr<X11Accessibility> open(const char* display_name = nullptr);
  ~X11Accessibility() override;
  bool can_reach_other_programs() override;
  bool ask_for_access() override { return can_reach_other_programs(); }

 private:
  explicit X11Accessibility(Display* display) : display_(display) {}
  std::mutex mutex_;
  Display* display_;
};

}  // namespace ferrowhistle::platform
