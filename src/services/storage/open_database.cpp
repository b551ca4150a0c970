#include "services/storage/open_database.h"

#include <mutex>

#include "core/log.h"
#include "core/periodic.h"
#include "core/task_runtime.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/private_files.h"
#include "services/database/schema.h"
#include "services/database/search_rank.h"
#include "services/database/word_count.h"
#include "services/dictionary/learned_targets_migration.h"

namespace ferrowhistle::storage {
namespace {

using database::apply_schema;
using database::create_private_folder;
using database::Database;
using database::prepare_private_file;
using database::register_word_count;

constexpr log::Logger kLog{"ferrowhistle::services::database"};

// Set while a background retry waits for a file that another program holds; one database per
// process.
struct LibraryWait {
  std::mutex mutex;
  bool waiting = false;

  bool get() {
    std::lock_guard lock(mutex);
    return waiting;
  }
  void set(bool value) {
    std::lock_guard lock(mutex);
    waiting = value;
  }
};

LibraryWait& library_wait() {
  static LibraryWait wait;
  return wait;
}

std::expected<void, std::string> open_into(AppState& state, const std::optional<std::filesystem::path>& folder,
                                           DatabaseOpening who) {
  if (*state.db->lock()) return {};

  // Two first calls opening and migrating the same file at once can trip each other (both see a
  // column missing, the second ALTER fails as fatal), so openings take turns; the slot's own lock
  // stays free for commands meanwhile.
  static std::mutex opening;
  std::lock_guard opening_turn(opening);
  if (*state.db->lock()) return {};

  if (!folder) return std::unexpected(std::string("Failed to get app data dir: unknown path"));
  if (auto created = create_private_folder(*folder); !created) {
    return std::unexpected("Failed to create app data dir: " + created.error());
  }
  const std::filesystem::path path = *folder / kDatabaseFileName;
  kLog.info("Opening database at {}", path.string());
  // Created owner-only before SQLite opens it; SQLite gives its journal files the same mode.
  if (auto prepared = prepare_private_file(path); !prepared) {
    kLog.warn("Could not restrict access to {}: {}", path.string(), prepared.error());
  }
  auto db = open_database(path);
  if (!db && database::is_busy(db.error())) {
    kLog.warn("The database is held by another program: {}", db.error().display());
    return std::unexpected(std::string(kLibraryInUse));
  }
  if (!db) return std::unexpected("Failed to initialize database: " + db.error().display());

  auto slot = state.db->lock();
  if (*slot) return {};  // another caller stored its connection first; ours closes here
  // The setup step opening it is the normal start, not a database gone missing.
  if (who == DatabaseOpening::OnDemand) {
    kLog.warn("[SETUP] Database was missing at runtime; initializing on demand at {}", path.string());
  }
  *slot = std::move(*db);
  return {};
}

struct Retry {
  AppState& state;
  platform::Shell& shell;
  TaskRuntime& runtime;
  std::optional<std::filesystem::path> folder;
  std::chrono::milliseconds period;
};

void retry_opening(const Retry& retry) {
  run_after(retry.runtime.io_context(), retry.period, [retry] {
    // The attempt may wait out SQLite's busy timeout: never on a task thread.
    retry.runtime.spawn_blocking([retry] {
      auto opened = open_into(retry.state, retry.folder, DatabaseOpening::AtStartUp);
      if (!opened && opened.error() == kLibraryInUse) return retry_opening(retry);
      library_wait().set(false);
      if (opened) {
        kLog.info("Database opened once the other program let go of it");
        retry.shell.emit_all(kLibraryUnavailableEvent, nullptr);
      } else {
        kLog.error("Database could not be opened: {}", opened.error());
        retry.shell.emit_all(kLibraryUnavailableEvent, opened.error());
      }
    });
  });
}

}  // namespace

database::Result<std::unique_ptr<database::Database>> open_database(const std::filesystem::path& path) {
  auto db = Database::open(path);
  if (!db) return db;
  if (auto registered = register_word_count(**db); !registered) return std::unexpected(registered.error());
  if (auto registered = database::register_search_rank(**db); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto migrated = apply_schema(**db); !migrated) return std::unexpected(migrated.error());
  // SQLite's 2 MB default cannot hold the statistics index of a large library, so every dashboard
  // would read it from the file again. Without it everything still works, only slower.
  (void)(*db)->execute("PRAGMA cache_size = -32768");
  kLog.info("Database initialized");
  dictionary::run_learned_targets_migration(**db);
  return db;
}

std::expected<void, std::string> ensure_database(AppState& state, DatabaseOpening who) {
  return ensure_database(state, platform::paths::app_data_folder(), who);
}

std::expected<void, std::string> ensure_database(AppState& state, const std::optional<std::filesystem::path>& folder,
                                                 DatabaseOpening who) {
  if (*state.db->lock()) return {};
  if (library_wait().get()) return std::unexpected(std::string(kLibraryInUse));
  return open_into(state, folder, who);
}

std::expected<void, std::string> ensure_database_at_start_up(AppState& state, platform::Shell& shell,
                                                             TaskRuntime& runtime,
                                                             const std::optional<std::filesystem::path>& folder,
                                                             std::chrono::milliseconds retry_period) {
  auto opened = open_into(state, folder, DatabaseOpening::AtStartUp);
  if (opened || opened.error() != kLibraryInUse) return opened;
  kLog.warn("[SETUP] Another program holds the database; it opens as soon as it is free");
  library_wait().set(true);
  shell.emit_all(kLibraryUnavailableEvent, kLibraryInUse);
  retry_opening(Retry{state, shell, runtime, folder, retry_period});
  return {};
}

}  // namespace ferrowhistle::storage
