#pragma once
// On X11 any client may read the focused window and send keys through the XTEST extension; there
// is no per-program grant. "Trusted" therefore means the display offers XTEST.
#include <memory>
#include <string>

#include "platform/desktop_services.h"

namespace ferrowhistle::platform {

class X11Accessibility final : public Accessibility {
 public:
  // Nothing when no X display can be opened.
  static std::unique_ptr<X11Accessibility> open(const char* display_name = nullptr);
  bool is_trusted() override { return has_xtest_; }
  bool request_prompt() override { return has_xtest_; }

 private:
  explicit X11Accessibility(bool has_xtest) : has_xtest_(has_xtest) {}
  bool has_xtest_;
};

}  // namespace ferrowhistle::platform
