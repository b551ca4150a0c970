/*
 * Opens the SQLite library file and stores the connection in the shared slot, with a reading
 * connection beside it when a reader slot was given. Both ensure and ensure_at_start_up go through
 * open_into, which looks at the slot before taking the opening turn, after it, and once more
 * before storing. When start-up finds the file held by another program, the waiting flag is set
 * and retry_opening tries in the background until an attempt succeeds or fails for another reason.
 * Meanwhile ensure answers from the flag without touching the file.
 */
#include "services/storage/open_database.h"

#include <sqlite3.h>

#include <mutex>

#include "core/log.h"
#include "core/periodic.h"
#include "core/task_runtime.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/local_days.h"
#include "services/database/private_files.h"
#include "services/database/schema.h"
#include "services/database/search_rank.h"
#include "services/database/short_grams.h"
#include "services/database/word_count.h"
#include "services/dictionary/learned_targets_migration.h"
#include "services/library/substring_search.h"
#include "services/storage/library_failure.h"

namespace ferrowhistle::storage {
namespace {

using database::apply_schema;
using database::create_private_folder;
using database::Database;
using database::prepare_private_file;
using database::register_word_count;

constexpr log::Logger kLog{"ferrowhistle::services::database"};
// Rows whose daily totals are counted while the library opens: a few milliseconds' worth.
constexpr std::int64_t kDailyTotalsAtOpening = 2000;

}  // namespace

database::Result<std::unique_ptr<database::Database>> open_database(const std::filesystem::path& path) {
  auto db = Database::open(path);
  if (!db) return db;
  // Write-ahead logging lets the Library's reader connection search while this one writes. The
  // switch needs the file to itself, so a program holding it is heard of here already.
  if (auto logged = (*db)->execute("PRAGMA journal_mode = WAL"); !logged && database::is_busy(logged.error())) {
    // Only a busy file ends the opening here. Any other failure of the switch is passed over, and
    // the library opens in the journal mode it has.
    return std::unexpected(logged.error());
  }
  // SQLite keeps functions and tokenizers per connection, not in the file, so each connection
  // needs its own registration. They come before apply_schema so that its statements can already
  // use them.
  if (auto registered = register_word_count(**db); !registered) return std::unexpected(registered.error());
  if (auto registered = database::register_search_rank(**db); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto registered = library::register_term_check(**db); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto registered = database::register_short_gram_tokenizer(**db); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto migrated = apply_schema(**db); !migrated) return std::unexpected(migrated.error());
  // A small library's daily totals are counted here whole; a large older one's are left to the
  // first figures asked, a slice at a time, so that the opening holds up no command for them.
  if (auto counted = database::count_local_days_slice(**db, kDailyTotalsAtOpening, database::local_zone_fingerprint());
      !counted) {
    return std::unexpected(counted.error());
  }
  // SQLite's 2 MB default cannot hold the statistics index of a large library, so every dashboard
  // would read it from the file again. Without it everything still works, only slower.
  (void)(*db)->execute("PRAGMA cache_size = -32768");
  kLog.info("Database initialized");
  dictionary::run_learned_targets_migration(**db);
  return db;
}

// Runs no schema step, so the file must have been through open_database first.
database::Result<std::unique_ptr<database::Database>> open_library_reader(const std::filesystem::path& path) {
  auto db = Database::open(path);
  if (!db) return db;
  if (auto registered = database::register_search_rank(**db); !registered) return std::unexpected(registered.error());
  if (auto registered = library::register_term_check(**db); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto registered = database::register_short_gram_tokenizer(**db); !registered) {
    return std::unexpected(registered.error());
  }
  // Makes SQLite refuse writes through this connection, which is why a failure here is fatal while
  // one of the cache size below is ignored. A negative cache size counts KiB: -32768 is 32 MB.
  if (auto read_only = (*db)->execute("PRAGMA query_only = ON"); !read_only) return std::unexpected(read_only.error());
  (void)(*db)->execute("PRAGMA cache_size = -32768");
  return db;
}

std::optional<std::filesystem::path> file_of(database::Database& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  if (file == nullptr || *file == '\0') return std::nullopt;
  return std::filesystem::path(file);
}

// The -2048 set here replaces the -32768 of open_library_reader, so this connection caches 2 MB
// instead of 32 MB.
database::Result<std::unique_ptr<database::Database>> open_pass_reader(const std::filesystem::path& path) {
  auto db = open_library_reader(path);
  if (!db) return db;
  (void)(*db)->execute("PRAGMA cache_size = -2048");
  return db;
}

// The flag has a mutex of its own because opening_ can be held for as long as SQLite's busy
// timeout, and ensure must get its answer without waiting for that.
bool LibraryOpener::waiting() {
  std::lock_guard lock(waiting_mutex_);
  return waiting_;
}

void LibraryOpener::set_waiting(bool value) {
  std::lock_guard lock(waiting_mutex_);
  waiting_ = value;
}

std::expected<void, LibraryOpener::OpeningFailure> LibraryOpener::open_into(
    const std::optional<std::filesystem::path>& folder, DatabaseOpening who) {
  if (*db_slot_->lock()) return {};

  std::lock_guard opening_turn(opening_);
  // Asked again because the caller that had the turn before may have stored its connection while
  // this one waited.
  if (*db_slot_->lock()) return {};

  if (!folder) {
    return std::unexpected(
        OpeningFailure{.text = "Failed to get app data dir: unknown path",
                       .sentence = "Ferrowhistle cannot tell where your home folder is, so nothing can be saved. Open "
                                   "it from your own user account."});
  }
  if (auto created = create_private_folder(*folder); !created) {
    return std::unexpected(OpeningFailure{.text = "Failed to create app data dir: " + created.error(),
                                          .sentence = data_folder_failure_sentence(*folder)});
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
    return std::unexpected(OpeningFailure{
        .held_elsewhere = true, .text = std::string(kLibraryInUse), .sentence = std::string(kLibraryInUse)});
  }
  if (!db) {
    return std::unexpected(OpeningFailure{.text = "Failed to initialize database: " + db.error().display(),
                                          .sentence = library_failure_sentence(db.error(), path)});
  }

  // Locked from here to the end, so other callers can take the connection only after
  // open_reader_into and opened_ have run.
  auto slot = db_slot_->lock();
  if (*slot) return {};  // another caller stored its connection first; ours closes here
  // The setup step opening it is the normal start, not a database gone missing.
  if (who == DatabaseOpening::OnDemand) {
    kLog.warn("[SETUP] Database was missing at runtime; initializing on demand at {}", path.string());
  }
  *slot = std::move(*db);
  open_reader_into(path);
  if (opened_) opened_(**slot);
  return {};
}

void LibraryOpener::open_reader_into(const std::filesystem::path& path) {
  if (!reader_slot_) return;
  auto reader = open_library_reader(path);
  if (!reader) {
    kLog.warn("The Library reads through the main connection: {}", reader.error().display());
    return;
  }
  reader_slot_->set(std::move(*reader));
}

// Copied into each scheduled attempt. The folder is held by value because the caller's may be gone
// by then; shell and runtime are references and must outlive the retries.
struct LibraryOpener::Retry {
  platform::Shell& shell;
  TaskRuntime& runtime;
  std::optional<std::filesystem::path> folder;
  std::chrono::milliseconds period;
};

// Schedules one attempt, and the next only once that one has found the file still held, so the
// attempts of one chain do not overlap. With the default period of 2000 ms, an attempt that waits
// 500 ms puts about 2500 ms between two starts.
void LibraryOpener::retry_opening(const Retry& retry) {
  run_after(retry.runtime.io_context(), retry.period, [this, retry] {
    // The attempt may wait out SQLite's busy timeout: never on a task thread.
    retry.runtime.spawn_blocking([this, retry] {
      auto opened = open_into(retry.folder, DatabaseOpening::AtStartUp);
      if (!opened && opened.error().held_elsewhere) return retry_opening(retry);
      // Cleared before the event goes out, so that a page answering it with a new request reaches
      // the slot or a fresh opening, not a stale in-use reply.
      set_waiting(false);
      if (opened) {
        kLog.info("Database opened once the other program let go of it");
        retry.shell.emit_all(kLibraryUnavailableEvent, std::nullopt);
      } else {
        kLog.error("Database could not be opened: {}", opened.error().text);
        retry.shell.emit_all(kLibraryUnavailableEvent, opened.error().sentence);
      }
    });
  });
}

std::expected<void, std::string> LibraryOpener::ensure(DatabaseOpening who) {
  return ensure(platform::paths::app_data_folder(), who);
}

std::expected<void, std::string> LibraryOpener::ensure(const std::optional<std::filesystem::path>& folder,
                                                       DatabaseOpening who) {
  // The slot comes first: a retry stores the connection a moment before it clears the flag, and
  // callers in between should already get it.
  if (*db_slot_->lock()) return {};
  if (waiting()) return std::unexpected(std::string(kLibraryInUse));
  auto opened = open_into(folder, who);
  if (!opened) {
    if (!opened.error().held_elsewhere) kLog.error("The library could not be opened: {}", opened.error().text);
    return std::unexpected(std::move(opened.error().sentence));
  }
  return {};
}

std::expected<void, std::string> LibraryOpener::ensure_at_start_up(platform::Shell& shell, TaskRuntime& runtime,
                                                                   const std::optional<std::filesystem::path>& folder,
                                                                   std::chrono::milliseconds retry_period) {
  auto opened = open_into(folder, DatabaseOpening::AtStartUp);
  if (opened) return {};
  if (!opened.error().held_elsewhere) return std::unexpected(std::move(opened.error().text));
  kLog.warn("[SETUP] Another program holds the database; it opens as soon as it is free");
  // The flag and the event come before the retry is scheduled. Set later, the flag could outlive a
  // quick attempt that had already ended, and the in-use event could arrive after the one that
  // ends it.
  set_waiting(true);
  shell.emit_all(kLibraryUnavailableEvent, std::string(kLibraryInUse));
  retry_opening(Retry{shell, runtime, folder, retry_period});
  return {};
}

}  // namespace ferrowhistle::storage
