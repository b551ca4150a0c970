#include "app/substring_index_fill.h"

#include <chrono>
#include <memory>

#include "core/log.h"
#include "core/periodic.h"
#include "core/task_runtime.h"
#include "services/library/substring_index.h"

namespace ferrowhistle {
namespace {

constexpr log::Logger kLog{"ferrowhistle::app::library"};

// About 50 ms of work on a current machine.
constexpr std::int64_t kRowsPerSlice = 2000;
// Room between two slices for the commands waiting on the lock.
constexpr std::chrono::milliseconds kPause{5};

struct Fill {
  DatabaseSlot db;
  TaskRuntime& runtime;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

void fill_slice(const std::shared_ptr<Fill>& fill) {
  fill->runtime.spawn_blocking([fill] {
    database::Result<bool> done = true;
    {
      auto db = fill->db->lock();
      if (!*db) return;
      done = library::fill_search_indexes(**db, kRowsPerSlice);
    }
    if (!done) {
      kLog.warn("Library: the indexes of text anywhere could not be filled ({}); searches read more rows",
                done.error().display());
      return;
    }
    if (*done) {
      const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - fill->started);
      kLog.info("Library: the indexes of text anywhere are complete ({:.1f} s)", took.count());
      return;
    }
    run_after(fill->runtime.io_context(), kPause, [fill] { fill_slice(fill); });
  });
}

}  // namespace

void fill_substring_index_in_background(DatabaseSlot db, TaskRuntime& runtime) {
  {
    auto locked = db->lock();
    if (!*locked) return;
    auto complete = library::search_indexes_complete(**locked);
    if (!complete || *complete) return;
  }
  kLog.info("Library: filling the indexes of text anywhere in the background; searches read more rows until then");
  fill_slice(std::make_shared<Fill>(Fill{std::move(db), runtime}));
}

}  // namespace ferrowhistle
