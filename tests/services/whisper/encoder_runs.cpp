/*
 * Defines ggml's graph compute in the test program, so a graph passed to it is recorded first and
 * then handed to the next definition of that symbol. A graph with a tensor named "mel" counts as
 * an encoder run and opens a new window; a later one with "embd" is a decoder step and is credited
 * to the last window. The records are globals guarded by runs_mutex, and the take functions return
 * and reset them under that lock. An armed EncoderHold is used up by the next encoder run, whose
 * thread then blocks until release().
 */
#include "services/whisper/encoder_runs.h"

#include <dlfcn.h>
#include <ggml-backend.h>
#include <ggml.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

namespace ferrowhistle::test {
namespace {

constexpr int kPaddingStep = 256;

std::mutex runs_mutex;
std::vector<int> runs;
std::vector<EncodedWindow> windows;
bool prompt_pending = false;
int stale_padding_reads = 0;
std::shared_ptr<EncoderHold> armed_hold;

std::uint64_t digest_of(const ggml_tensor* tensor) {
  std::vector<unsigned char> bytes(ggml_nbytes(tensor));
  ggml_backend_tensor_get(tensor, bytes.data(), 0, bytes.size());
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

// Whether the keys `k` holds anything but zeros in positions [from, ne[1]).
bool has_values_past(const ggml_tensor* k, std::int64_t from) {
  // Keys of another type, or without data, count as clean padding, because the loop below reads
  // raw 16-bit values from memory.
  if (k->type != GGML_TYPE_F16 || k->data == nullptr) return false;
  for (std::int64_t head = 0; head < k->ne[2]; ++head) {
    for (std::int64_t position = from; position < k->ne[1]; ++position) {
      const auto* row = static_cast<const unsigned char*>(k->data) + position * k->nb[1] + head * k->nb[2];
      for (std::int64_t i = 0; i < k->ne[0]; ++i) {
        std::uint16_t bits = 0;
        std::memcpy(&bits, row + i * static_cast<std::int64_t>(sizeof bits), sizeof bits);
        // The mask drops the sign bit, so a negative zero (0x8000) still counts as zero.
        if ((bits & 0x7fffU) != 0) return true;
      }
    }
  }
  return false;
}

// In a decoder graph, the cross-attention reads the last encoder run's positions rounded up to
// the step; the rows past the positions must still be as a fresh state has them.
bool reads_stale_padding(const ggml_cgraph* graph, int positions) {
  // 500 positions give 755 / 256 = 2 steps, so 512 rows with 12 of padding; 512 positions stay 512
  // and have none to check.
  const int padded = (positions + kPaddingStep - 1) / kPaddingStep * kPaddingStep;
  if (padded == positions) return false;
  for (int i = 0; i < ggml_graph_n_nodes(const_cast<ggml_cgraph*>(graph)); ++i) {
    const ggml_tensor* node = ggml_graph_node(const_cast<ggml_cgraph*>(graph), i);
    if (node->op != GGML_OP_FLASH_ATTN_EXT) continue;
    const ggml_tensor* keys = node->src[1];
    if (keys != nullptr && keys->ne[1] == padded && has_values_past(keys, positions)) return true;
  }
  return false;
}

void record_graph(const ggml_cgraph* graph) {
  auto* g = const_cast<ggml_cgraph*>(graph);
  if (ggml_graph_get_tensor(g, "mel") != nullptr) {
    std::shared_ptr<EncoderHold> hold;
    {
      const std::lock_guard lock(runs_mutex);
      // Taking the hold out disarms it, so it stops one run and later runs pass.
      hold = std::exchange(armed_hold, nullptr);
    }
    // Blocks with runs_mutex released; otherwise the take functions and hold_next_encoder_run()
    // would hang until release().
    if (hold) hold->hold();
  }
  const std::lock_guard lock(runs_mutex);
  if (const ggml_tensor* mel = ggml_graph_get_tensor(g, "mel"); mel != nullptr) {
    const int positions = static_cast<int>(mel->ne[0] / 2);  // two spectrogram frames per position
    runs.push_back(positions);
    windows.push_back({positions, digest_of(mel), 0});
    prompt_pending = true;
    return;
  }
  const ggml_tensor* tokens = ggml_graph_get_tensor(g, "embd");
  // With no window since the last take_encoded_windows(), a decoder step has nothing to be
  // compared with and is skipped, its padding included.
  if (tokens == nullptr || windows.empty()) return;
  if (prompt_pending) {
    windows.back().prompt = digest_of(tokens);
    prompt_pending = false;
  }
  if (reads_stale_padding(graph, windows.back().positions)) ++stale_padding_reads;
}

}  // namespace

std::vector<int> take_encoder_runs() {
  const std::lock_guard lock(runs_mutex);
  return std::exchange(runs, {});
}

std::vector<EncodedWindow> take_encoded_windows() {
  const std::lock_guard lock(runs_mutex);
  return std::exchange(windows, {});
}

bool EncoderHold::wait_until_held() {
  std::unique_lock lock(mutex_);
  // The predicate also covers a run that was held before this wait began.
  return changed_.wait_for(lock, std::chrono::minutes(2), [this] { return held_; });
}

void EncoderHold::release() {
  {
    const std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void EncoderHold::hold() {
  std::unique_lock lock(mutex_);
  held_ = true;
  changed_.notify_all();
  // A release() that came before the hold is remembered in released_, so the thread does not wait
  // at all.
  changed_.wait(lock, [this] { return released_; });
}

std::shared_ptr<EncoderHold> hold_next_encoder_run() {
  auto hold = std::make_shared<EncoderHold>();
  const std::lock_guard lock(runs_mutex);
  armed_hold = hold;
  return hold;
}

int take_stale_padding_reads() {
  const std::lock_guard lock(runs_mutex);
  return std::exchange(stale_padding_reads, 0);
}

}  // namespace ferrowhistle::test

extern "C" enum ggml_status ggml_backend_sched_graph_compute(ggml_backend_sched_t sched, struct ggml_cgraph* graph) {
  using Compute = enum ggml_status (*)(ggml_backend_sched_t, struct ggml_cgraph*);
  // RTLD_NEXT looks past this program's own definition; a plain call by name would come back here
  // without end.
  static const auto ggml_compute = reinterpret_cast<Compute>(dlsym(RTLD_NEXT, "ggml_backend_sched_graph_compute"));
  ferrowhistle::test::record_graph(graph);
  return ggml_compute(sched, graph);
}
