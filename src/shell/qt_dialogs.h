#pragma once
// Message dialogs through Qt, shown on the GUI thread without waiting for the user.
#include "platform/desktop_services.h"

namespace ferrowhistle::shell {

class QtDialogs final : public platform::Dialogs {
 public:
  void show_error(const std::string& title, const std::string& message) override;
};

}  // namespace ferrowhistle::shell
