#pragma once
// Owning handles of whisper.cpp's objects. The model context is shared: the engine holds one
// reference and every running pass one more, and whisper_free runs when the last one goes.
#include <whisper.h>

#include <memory>

namespace ferrowhistle::whisper {

using ContextHandle = std::shared_ptr<whisper_context>;

inline ContextHandle adopt_context(whisper_context* context) {
  if (context == nullptr) return nullptr;
  return ContextHandle(context, [](whisper_context* c) { whisper_free(c); });
}

struct StateFree {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};
using StateHandle = std::unique_ptr<whisper_state, StateFree>;

}  // namespace ferrowhistle::whisper
