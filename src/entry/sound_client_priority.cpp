#include "entry/sound_client_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ferrowhistle::entry {
namespace {

// PipeWire's nice level for its own threads that are not real-time.
constexpr int kSoundClientNice = -11;
// The nice limit's scale: a limit of 20 - n lets a thread reach nice n.
constexpr rlim_t kNiceLimitBase = 20;

}  // namespace

bool raise_to_sound_client_priority() {
  // On Linux a nice level is the thread's, inherited by the threads it starts.
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return false;
  if (current <= kSoundClientNice) return true;
  if (::setpriority(PRIO_PROCESS, thread, kSoundClientNice) == 0) return true;
  // Not the right to raise priority at will: as far as the nice limit lets this user.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) != 0) return false;
  const rlim_t allowed = limit.rlim_cur == RLIM_INFINITY ? kNiceLimitBase * 2 : limit.rlim_cur;
  const int reachable = static_cast<int>(kNiceLimitBase) - static_cast<int>(std::min(allowed, kNiceLimitBase * 2));
  const int level = std::max(kSoundClientNice, reachable);
  return level < current && ::setpriority(PRIO_PROCESS, thread, level) == 0;
}

}  // namespace ferrowhistle::entry
