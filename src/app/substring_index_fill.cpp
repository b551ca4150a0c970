#include "app/substring_index_fill.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/log.h"
#include "core/periodic.h"
#include "core/task_runtime.h"
#include "services/database/checkpoints_apart.h"
#include "services/database/database.h"
#include "services/library/substring_index.h"
#include "util/slice_size.h"

namespace ferrowhistle {
namespace {

constexpr log::Logger kLog{"ferrowhistle::app::library"};

using Clock = std::chrono::steady_clock;

// Each slice is sized to hold the database lock about this long, so that a command arriving
// meanwhile waits no more than that; a library of long transcripts gets slices of fewer rows, and
// each part of the filling starts again from the first size. An index merges its parts in the
// same slice until this time is up; when that leaves merging still to do, the next slice adds
// fewer rows, so that the index stays as merged as its own merging keeps it. A command that asks for
// the lock meanwhile ends the slice's merging at its next step: it waits for one statement, not for
// the slice.
constexpr std::chrono::milliseconds kSliceTime{20};
constexpr std::int64_t kFirstSliceRows = 200;
constexpr std::int64_t kFewestRows = 10;
constexpr std::int64_t kMostRows = 5000;
// Room between two slices for the commands waiting on the lock; while a command holds it, the fill
// looks again after this.
constexpr std::chrono::milliseconds kPause{5};
// A slice that met another program's write to the file is tried again after this: a slice that
// waits for such a write holds the lock meanwhile, so commands get it between two tries.
constexpr std::chrono::milliseconds kAfterBusy{1000};
// The log is checkpointed apart at most this often while the fill runs: it stays a few slices
// long, and each checkpoint's waits for the disk hold up no command. A save whose commit meets a
// checkpoint still waits for the disk to take what that checkpoint wrote, so checkpoints come often
// and stay small.
constexpr std::chrono::milliseconds kCheckpointPeriod{50};

struct Fill {
  DatabaseSlot db;
  TaskRuntime& runtime;
  Clock::time_point started = Clock::now();
  // Sized for the part the fill is in: a row of another part costs another time.
  std::int64_t rows = kFirstSliceRows;
  // None when the main connection checkpoints itself.
  std::unique_ptr<database::CheckpointsApart> checkpoints = nullptr;
  Clock::time_point checkpointed = started;
  // Whether the last slice met another program's write, told once until a slice passes.
  bool busy = false;
};

// The log copied into the file now and then, between slices and without the main connection.
void checkpoint_between_slices(Fill& fill) {
  if (!fill.checkpoints || Clock::now() - fill.checkpointed < kCheckpointPeriod) return;
  if (auto copied = fill.checkpoints->checkpoint(); !copied) {
    kLog.warn("Library: the log could not be checkpointed ({})", copied.error().display());
  }
  fill.checkpointed = Clock::now();
}

void fill_slice(const std::shared_ptr<Fill>& fill);

void fill_later(const std::shared_ptr<Fill>& fill, std::chrono::milliseconds pause = kPause) {
  run_after(fill->runtime.io_context(), pause, [fill] { fill_slice(fill); });
}

void fill_slice(const std::shared_ptr<Fill>& fill) {
  fill->runtime.spawn_blocking([fill] {
    database::Result<bool> done = true;
    {
      // A command holding the lock goes first; the fill never queues behind it.
      auto db = fill->db->try_lock();
      if (!db) return fill_later(fill);
      if (!**db) return;
      const auto began = Clock::now();
      auto slice = library::fill_search_indexes(***db, fill->rows, began + kSliceTime,
                                                [&slot = *fill->db] { return slot.waiting() > 0; });
      if (!slice) {
        done = std::unexpected(slice.error());
      } else {
        done = slice->complete;
        const auto took = Clock::now() - began;
        if (slice->next != slice->filled) {
          fill->rows = kFirstSliceRows;
        } else if (!slice->gave_way) {
          fill->rows = slice->merged
                           ? slice_size::next(fill->rows, took, kSliceTime, {.fewest = kFewestRows, .most = kMostRows})
                           : std::max(kFewestRows, fill->rows / 2);
        }
      }
      // A busy file ends no fill: the slice is made again from its mark.
      const bool busy = !done && database::is_busy(done.error());
      if (((!done && !busy) || (done && *done)) && fill->checkpoints) {
        if (auto back = fill->checkpoints->hand_back(***db); !back) {
          kLog.warn("Library: the log's checkpoints could not be handed back ({})", back.error().display());
        }
        fill->checkpoints.reset();
      }
    }
    if (!done && database::is_busy(done.error())) {
      if (!fill->busy) {
        kLog.info(
            "Library: another program is writing the file ({}); the indexes of text anywhere are filled on "
            "once it has done",
            done.error().display());
      }
      fill->busy = true;
      return fill_later(fill, kAfterBusy);
    }
    fill->busy = false;
    if (!done) {
      kLog.warn("Library: the indexes of text anywhere could not be filled ({}); searches read more rows",
                done.error().display());
      return;
    }
    if (*done) {
      const auto took = std::chrono::duration<double>(Clock::now() - fill->started);
      kLog.info("Library: the indexes of text anywhere are complete ({:.1f} s)", took.count());
      return;
    }
    checkpoint_between_slices(*fill);
    fill_later(fill);
  });
}

}  // namespace

void fill_substring_index_in_background(DatabaseSlot db, TaskRuntime& runtime) {
  auto fill = std::make_shared<Fill>(Fill{.db = std::move(db), .runtime = runtime});
  {
    auto locked = fill->db->lock();
    if (!*locked) return;
    auto complete = library::search_indexes_complete(**locked);
    if (!complete || *complete) return;
    fill->checkpoints = database::CheckpointsApart::take_over(**locked);
  }
  kLog.info("Library: filling the indexes of text anywhere in the background; searches read more rows until then");
  fill_slice(fill);
}

}  // namespace ferrowhistle
