#include "platform/linux/thread_waiting.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ferrowhistle::platform {
namespace {

// Whether the OpenMP runtime is in the process already (and so has read its environment).
bool openmp_runtime_loaded() {
  void* runtime = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (runtime == nullptr) return false;
  ::dlclose(runtime);
  return true;
}

}  // namespace

void settle_thread_waiting(char** argv) {
  if (std::getenv(kWaitPolicyVariable) != nullptr) return;
  ::setenv(kWaitPolicyVariable, "passive", 1);
  if (!openmp_runtime_loaded()) return;
  ::execv("/proc/self/exe", argv);
  // Nothing is set up yet to log with.
  std::fprintf(stderr, "Ferrowhistle: could not restart with passive thread waiting: %s\n", std::strerror(errno));
}

}  // namespace ferrowhistle::platform
