#pragma once
// The clean-up chain's switches that the pages set and every later take reads.
#include <atomic>

namespace ferrowhistle::cleanup {

struct CleanupSettings {
  // Legal citations rewritten into citation form (legal edition only).
  std::atomic<bool> legal_citations{true};
};

}  // namespace ferrowhistle::cleanup
