#include "services/database/checkpoints_apart.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <utility>

namespace ferrowhistle::database {

std::unique_ptr<CheckpointsApart> CheckpointsApart::take_over(Database& main) {
  const char* file = sqlite3_db_filename(main.handle(), "main");
  if (file == nullptr || *file == '\0') return nullptr;
  auto pages = query_int64(main, "PRAGMA wal_autocheckpoint");
  if (!pages) return nullptr;
  auto own = Database::open(std::filesystem::path(file));
  if (!own) return nullptr;
  // A connection learns that the file keeps a log at its first read; until then it checkpoints nothing.
  if (auto read = query_int64(**own, "PRAGMA schema_version"); !read) return nullptr;
  if (auto off = main.execute("PRAGMA wal_autocheckpoint = 0"); !off) return nullptr;
  return std::unique_ptr<CheckpointsApart>(new CheckpointsApart(std::move(*own), *pages));
}

CheckpointsApart::CheckpointsApart(std::unique_ptr<Database> own, std::int64_t main_pages)
    : own_(std::move(own)), main_pages_(main_pages) {}

Status CheckpointsApart::checkpoint() {
  // A passive checkpoint copies only the pages no reader still needs and never waits for a lock.
  const int rc = sqlite3_wal_checkpoint_v2(own_->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc == SQLITE_OK || rc == SQLITE_BUSY) return {};
  // The result code kept for callers to decide by; its text is only for the log.
  return std::unexpected(
      DatabaseError{DatabaseErrorKind::Query, fmt::format("checkpoint: {}", sqlite3_errstr(rc)), rc});
}

Status CheckpointsApart::hand_back(Database& main) {
  // Without this the main connection's next commit would copy the whole log itself.
  auto copied = checkpoint();
  auto back = main.execute(fmt::format("PRAGMA wal_autocheckpoint = {}", main_pages_));
  if (!back) return back;
  return copied;
}

}  // namespace ferrowhistle::database
