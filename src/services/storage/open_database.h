#pragma once
// Opening the application database and keeping it in the database slot for the rest of the process. When
// another program holds the file at start-up, the program runs on without it, tells the pages why,
// and opens it in the background as soon as it is free.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/page_event.h"
#include "services/app_state/app_state.h"
#include "services/database/database.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::storage {

inline constexpr std::string_view kDatabaseFileName = "ferrowhistle.db";
inline constexpr std::string_view kLibraryInUse =
    "Another program is using your Ferrowhistle library, perhaps a backup tool or a second copy of Ferrowhistle. "
    "Ferrowhistle opens it by itself as soon as it is free.";
// Why the library is unavailable, or null once it is open.
inline constexpr pages::Type kLibraryUnavailableReason = pages::types::nullable(pages::types::text);
inline constexpr pages::Event<std::optional<std::string>> kLibraryUnavailableEvent{"library-unavailable",
                                                                                   kLibraryUnavailableReason};
inline constexpr std::chrono::milliseconds kLibraryRetryPeriod{2000};

// Opens the file, registers fw_word_count, brings the schema up to date and runs the one-time
// learned-targets migration. A failing fatal step closes the connection again.
database::Result<std::unique_ptr<database::Database>> open_database(const std::filesystem::path& path);

// A second connection to the same file that only reads: the Library's pages and searches run on
// it, so that a long search neither waits for the commands on the main connection nor holds them up.
database::Result<std::unique_ptr<database::Database>> open_library_reader(const std::filesystem::path& path);
// The file a connection reads; none for one without a file (in memory).
std::optional<std::filesystem::path> file_of(database::Database& db);
// Another such connection, for one long pass over the file: with a small cache, as it reads each
// page once.
database::Result<std::unique_ptr<database::Database>> open_pass_reader(const std::filesystem::path& path);

// Who opens the database: the setup step at start-up, or a command that found it missing later
// (only then is it worth a warning).
enum class DatabaseOpening { AtStartUp, OnDemand };

// The library's opening into the database slot, one database for the program: openings take turns, and
// while a background retry waits for a file another program holds, callers hear so at once. A
// waiting retry holds this object: it must outlive the runtime's work.
class LibraryOpener {
 public:
  // What the rest of the program reads from the library once it opens, on the opening's thread
  // with the connection just stored (its slot locked).
  using Opened = std::function<void(database::Database&)>;
  // Without a reader slot, no reader connection is opened.
  explicit LibraryOpener(DatabaseSlot db_slot, ReaderSlot reader_slot = nullptr, Opened opened = {})
      : db_slot_(std::move(db_slot)), reader_slot_(std::move(reader_slot)), opened_(std::move(opened)) {}
  LibraryOpener(const LibraryOpener&) = delete;
  LibraryOpener& operator=(const LibraryOpener&) = delete;

  // Opens the database of this build's application-data folder and stores it in the slot;
  // returns at once when a connection is stored, and with kLibraryInUse while another program
  // holds the file (then at once when a background retry is waiting for it). The error is the
  // page's sentence (library_failure.h); what went wrong is logged.
  std::expected<void, std::string> ensure(DatabaseOpening opening = DatabaseOpening::OnDemand);
  // The same with the application-data folder given (nothing: no home folder).
  std::expected<void, std::string> ensure(const std::optional<std::filesystem::path>& folder,
                                          DatabaseOpening opening = DatabaseOpening::OnDemand);

  // The setup step's opening: like ensure, but a file held by another program is no failure, and
  // another failure answers what went wrong, for the start's fatal dialog. The pages get
  // kLibraryUnavailableEvent with kLibraryInUse, and the opening is tried again every retry_period
  // on the runtime until it works (the event then says null) or fails otherwise (the event then
  // carries the page's sentence for that failure).
  std::expected<void, std::string> ensure_at_start_up(platform::Shell& shell, TaskRuntime& runtime,
                                                      const std::optional<std::filesystem::path>& folder,
                                                      std::chrono::milliseconds retry_period = kLibraryRetryPeriod);

 private:
  struct Retry;
  // Why an opening failed: another program holds the file (the page's text is kLibraryInUse), or
  // something else: what went wrong, and the page's sentence for it.
  struct OpeningFailure {
    bool held_elsewhere = false;
    std::string text;
    std::string sentence;
  };
  std::expected<void, OpeningFailure> open_into(const std::optional<std::filesystem::path>& folder,
                                                DatabaseOpening who);
  void retry_opening(const Retry& retry);
  // Without a reader, the Library reads through the main connection.
  void open_reader_into(const std::filesystem::path& path);
  bool waiting();
  void set_waiting(bool value);

  DatabaseSlot db_slot_;
  ReaderSlot reader_slot_;
  Opened opened_;
  // Two first calls opening and migrating the same file at once can trip each other (both see a
  // column missing, the second ALTER fails as fatal), so openings take turns; the slot's own lock
  // stays free for commands meanwhile.
  std::mutex opening_;
  // Set while a background retry waits for a file that another program holds.
  std::mutex waiting_mutex_;
  bool waiting_ = false;
};

}  // namespace ferrowhistle::storage
