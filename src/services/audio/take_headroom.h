#pragma once
// Room in a take ahead of its capture. The capture appends from the sound thread, which must not
// wait for the process's memory map: a speech model loading beside the take maps and unmaps
// hundreds of megabytes at low priority, and a sound thread growing the take meanwhile can wait
// for it while the microphone's buffer overflows. Room is made from another thread instead, with
// the new storage allocated and touched, and the old one freed, outside the take's lock.
#include <cstddef>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::audio {

// Makes sure `take` has room for at least `samples` more once it has less than half of that left.
void keep_headroom(Guarded<std::vector<float>>& take, std::size_t samples);

}  // namespace ferrowhistle::audio
