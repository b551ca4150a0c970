#include "services/audio/take_headroom.h"

#include <utility>

namespace ferrowhistle::audio {
namespace {

bool has_room(const std::vector<float>& take, std::size_t samples) {
  return take.capacity() - take.size() >= samples / 2;
}

}  // namespace

void keep_headroom(Guarded<std::vector<float>>& take, std::size_t samples) {
  std::size_t size = 0;
  {
    auto held = take.lock();
    if (has_room(*held, samples)) return;
    size = held->size();
  }
  // Touched here, so that the copy under the lock meets no fresh page either.
  std::vector<float> larger(2 * (size + samples));
  larger.clear();
  {
    auto held = take.lock();
    if (has_room(*held, samples) || held->size() > larger.capacity()) return;
    larger.assign(held->begin(), held->end());
    held->swap(larger);
  }
  // `larger` holds the old storage now: freed outside the lock.
}

}  // namespace ferrowhistle::audio
