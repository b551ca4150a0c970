#include "platform/low_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace ferrowhistle::platform {

void run_at_low_priority(const std::function<void()>& work) {
  std::thread([&work] {
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    // Lowering one's own priority needs no privilege; where it fails the work runs as it is.
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, nice + kLowPriorityStep);
    work();
  }).join();
}

}  // namespace ferrowhistle::platform
