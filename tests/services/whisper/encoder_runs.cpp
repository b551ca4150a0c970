#include "services/whisper/encoder_runs.h"

#include <dlfcn.h>
#include <ggml-backend.h>
#include <ggml.h>

#include <mutex>
#include <utility>

namespace ferrowhistle::test {
namespace {

std::mutex runs_mutex;
std::vector<int> runs;

void record_encoder_run(const ggml_cgraph* graph) {
  const ggml_tensor* mel = ggml_graph_get_tensor(graph, "mel");
  if (mel == nullptr) return;
  const std::lock_guard lock(runs_mutex);
  runs.push_back(static_cast<int>(mel->ne[0] / 2));  // two spectrogram frames per position
}

}  // namespace

std::vector<int> take_encoder_runs() {
  const std::lock_guard lock(runs_mutex);
  return std::exchange(runs, {});
}

}  // namespace ferrowhistle::test

extern "C" enum ggml_status ggml_backend_sched_graph_compute(ggml_backend_sched_t sched, struct ggml_cgraph* graph) {
  using Compute = enum ggml_status (*)(ggml_backend_sched_t, struct ggml_cgraph*);
  static const auto ggml_compute = reinterpret_cast<Compute>(dlsym(RTLD_NEXT, "ggml_backend_sched_graph_compute"));
  ferrowhistle::test::record_encoder_run(graph);
  return ggml_compute(sched, graph);
}
