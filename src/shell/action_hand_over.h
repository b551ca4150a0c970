#pragma once
// An action asked on the program's command line ("--toggle-recording", "--quick-recall": what the
// desktop's own keyboard settings bound before the command-line client took this over) goes to
// the running program; this process never starts a second one for it. Nothing of the program is set
// up for it.
#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::shell {

// Hands `action` to the running program; the process's exit status, with the sentence on stderr
// when it was not done.
int hand_over_action(platform::InstanceRequest action);

}  // namespace ferrowhistle::shell
