/*
 * Exercises the opening of the library file on real temporary folders: the connection stored in
 * the application state, the file modes, the log lines and the sentences shown to the user. Most
 * tests call the opener's ensure and then look into the shared slot, which holds a connection
 * after success and stays null after failure. One test takes the start-up path instead, where a
 * file in use is retried in the background and events report the outcome. The last tests check
 * error texts and the key-value table directly on a connection.
 */
#include "services/storage/open_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <thread>

#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/database/meta.h"
#include "support/database_fixture.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::database {
namespace {

using namespace testing;

// Keeps the permission bits and drops the file type, so results compare directly with values such
// as 0700. The zeroed struct makes a failed stat return 0 after recording the failure.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class EnsureDatabaseTest : public ::testing::Test {
 protected:
  // Declared before library_, which is constructed from two of its members.
  std::unique_ptr<AppState> state_ = AppState::create();
  storage::LibraryOpener library_{state_->db, state_->reader};
  TempFolder temp_;
};

TEST_F(EnsureDatabaseTest, OpensOnceAndStoresTheConnection) {
  const auto folder = temp_.path() / "share" / "com.ferrowhistle.insurance";
  LogCapture log;
  ASSERT_TRUE(library_.ensure(folder).has_value());
  ASSERT_TRUE(*state_->db->lock() != nullptr);
  const auto path = folder / "ferrowhistle.db";
  EXPECT_TRUE(log.contains(spdlog::level::info, "Opening database at " + path.string()));
  EXPECT_TRUE(log.contains(spdlog::level::info, "Database initialized"));
  EXPECT_TRUE(log.contains(spdlog::level::warn,
                           "[SETUP] Database was missing at runtime; initializing on demand at " + path.string()));

  // The raw pointer identifies the connection: if it is unchanged after the second call, the slot
  // was not filled again.
  Database* first = state_->db->lock()->get();
  const auto lines_before = log.lines().size();
  ASSERT_TRUE(library_.ensure(folder).has_value());
  EXPECT_EQ(state_->db->lock()->get(), first);
  EXPECT_EQ(log.lines().size(), lines_before) << "a second call returns at once and logs nothing";
}

TEST_F(EnsureDatabaseTest, TheStartUpOpeningIsNoMissingDatabase) {
  const auto folder = temp_.path() / "app";
  LogCapture log;
  // A file that does not exist yet is normal at start-up, so the same creation that warns in the
  // on-demand case must log nothing at warning level or above.
  ASSERT_TRUE(library_.ensure(folder, storage::DatabaseOpening::AtStartUp).has_value());
  EXPECT_TRUE(log.contains(spdlog::level::info, "Database initialized"));
  for (const auto& line : log.lines()) EXPECT_LT(line.level, spdlog::level::warn) << line.message;
}

TEST_F(EnsureDatabaseTest, FolderAndFileAreOwnerOnly) {
  const auto folder = temp_.path() / "new-parent" / "app";
  // With this mask, default creation would give 0755 folders and 0644 files, so the modes below
  // can only come from the opener. The mask belongs to the whole process, hence it is put back
  // before an assertion can leave the test.
  const mode_t previous = ::umask(022);
  const auto result = library_.ensure(folder);
  ::umask(previous);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder.parent_path()), 0700u) << "missing parents are private too";
  EXPECT_EQ(mode_of(folder / "ferrowhistle.db"), 0600u);
}

TEST_F(EnsureDatabaseTest, ExistingWideFolderAndFileAreNarrowed) {
  const auto folder = temp_.path() / "app";
  // Prepares a library with wider modes than the opener uses, to show that it corrects what exists
  // and not just what it creates.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  { auto db = open_fresh(folder / "ferrowhistle.db"); }
  ::chmod((folder / "ferrowhistle.db").c_str(), 0644);
  ASSERT_TRUE(library_.ensure(folder).has_value());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "ferrowhistle.db"), 0600u);
}

// The page shows the answer beside Retry: a sentence that says what to do, and what went wrong in
// the log.
TEST_F(EnsureDatabaseTest, FailuresLeaveTheSlotEmptyWithThePagesSentence) {
  LogCapture log;
  EXPECT_EQ(library_.ensure(std::nullopt).error(),
            "Ferrowhistle cannot tell where your home folder is, so nothing can be saved. Open it from your own user "
            "account.");

  // A regular file in the place of a parent folder makes folder creation fail whatever rights the
  // test runs with, which a read-only folder would not do for root.
  const auto blocker = temp_.path() / "file";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  std::fclose(f);
  EXPECT_EQ(library_.ensure(blocker / "app").error(),
            "Ferrowhistle cannot make its data folder " + (blocker / "app").string() +
                ", so nothing can be saved. Check that your home folder can be written and its disk has room, then "
                "choose Retry.");
  EXPECT_TRUE(log.contains(spdlog::level::err,
                           "The library could not be opened: Failed to create app data dir: Not a directory"));

  const auto folder = temp_.path() / "app";
  std::filesystem::create_directories(folder);
  f = std::fopen((folder / "ferrowhistle.db").c_str(), "w");
  // SQLite looks at the content only when the first statement runs. Opening this file therefore
  // succeeds and the failure arrives as a query error, not a connection error.
  std::fputs("definitely not an SQLite file, but long enough to be looked at as one...........", f);
  std::fclose(f);
  EXPECT_EQ(library_.ensure(folder).error(),
            "Ferrowhistle's library file is damaged, so it cannot be opened and nothing can be saved. Move " +
                (folder / "ferrowhistle.db").string() +
                " somewhere else to keep it, then choose Retry to start a new library; a backup can be restored "
                "into it from Settings.");
  EXPECT_TRUE(log.contains(
      spdlog::level::err,
      "The library could not be opened: Failed to initialize database: Query error: file is not a database"));
  // None of the three failures above may have left a connection behind, because a filled slot
  // would make the next call return at once.
  EXPECT_EQ(*state_->db->lock(), nullptr);

  std::filesystem::remove(folder / "ferrowhistle.db");
  EXPECT_TRUE(library_.ensure(folder).has_value()) << "a later call tries again from the start";
}

TEST_F(EnsureDatabaseTest, ConcurrentFirstCallsStoreOneConnection) {
  const auto folder = temp_.path() / "app";
  std::vector<std::thread> callers;
  // One bool object per caller: std::vector<bool> would pack all four into one shared word.
  std::array<bool, 4> results{};
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value since the loop changes it while the threads run. The other
    // captures are references, which stay valid because all threads are joined before the test
    // ends.
    callers.emplace_back([&, i] { results[i] = library_.ensure(folder).has_value(); });
  }
  for (auto& caller : callers) caller.join();
  for (bool ok : results) EXPECT_TRUE(ok);
  auto slot = state_->db->lock();
  ASSERT_NE(*slot, nullptr);
  // The lock taken above is still held during this query. A new library starts at dictionary
  // version 0.
  EXPECT_EQ(scalar(**slot, "SELECT version FROM dictionary_version"), 0);
}

// A backup tool or a second copy of the program holding the file when this one starts.
TEST_F(EnsureDatabaseTest, AFileHeldByAnotherConnectionAtStartOpensByItselfOnceFree) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const auto folder = temp_.path() / "app";
  ASSERT_TRUE(library_.ensure(folder));
  *state_->db->lock() = nullptr;  // a library from an earlier run, closed
  // A connection outside the slot plays the other program.
  auto holder = Database::open(folder / "ferrowhistle.db");
  ASSERT_TRUE(holder);
  // Takes the lock at once instead of at the first write, and keeps it until the ROLLBACK below.
  exec(**holder, "BEGIN EXCLUSIVE");
  platform::MemoryShell shell;
  TaskRuntime runtime{1, 2};

  auto started = Clock::now();
  // Success here means that the start may go on, not that the library is open: the slot is still
  // empty and one event carries the reason.
  ASSERT_TRUE(library_.ensure_at_start_up(shell, runtime, folder, 50ms));
  EXPECT_LT(Clock::now() - started, 8s);  // one busy timeout of 5 s, then the start goes on
  EXPECT_FALSE(*state_->db->lock());
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].name, "library-unavailable");
  EXPECT_EQ(shell.events()[0].payload, storage::kLibraryInUse);

  // Meanwhile the pages hear why at once, and nothing is written anywhere.
  started = Clock::now();
  EXPECT_EQ(library_.ensure(folder).error(), storage::kLibraryInUse);
  // The limit lies well under the 5 s busy timeout, so a call that waited for the file again would
  // fail here.
  EXPECT_LT(Clock::now() - started, 1s);

  exec(**holder, "ROLLBACK");
  holder->reset();
  // The opening happens on another thread, so this polls for up to 3000 x 10 ms = 30 s. The lock
  // taken in the condition is released before each sleep, which lets that thread fill the slot.
  for (int i = 0; i < 3000 && !*state_->db->lock(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(*state_->db->lock()) << "opened once the other connection let go";
  // The slot is filled before the event is necessarily out, so the event gets a wait of its own,
  // up to 3 s.
  for (int i = 0; i < 300 && shell.events().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(shell.events().size(), 2u);
  // A null payload tells the pages that the library is available again.
  EXPECT_EQ(shell.events()[1].payload, nullptr);
  EXPECT_TRUE(library_.ensure(folder));
  // Ends the background work while the shell it reports to still exists.
  runtime.stop();
}

TEST(DatabaseErrorText, DisplayTexts) {
  EXPECT_EQ(DatabaseError::connection("x").display(), "Database connection error: x");
  EXPECT_EQ(DatabaseError::query("no such table: t").display(), "Query error: no such table: t");
  EXPECT_EQ(DatabaseError::not_found("Dictionary term not found: 7").display(),
            "Record not found: Dictionary term not found: 7");
}

TEST(DatabaseOpen, UnopenableFileNamesThePath) {
  TempFolder temp;
  // SQLite creates a missing file but not a missing folder, so the open call itself fails.
  const auto path = temp.path() / "missing-folder" / "x.db";
  auto db = Database::open(path);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, DatabaseErrorKind::Connection);
  EXPECT_EQ(db.error().detail, "unable to open database file: " + path.string());
}

TEST(MetaValues, SetGetAndOverwrite) {
  TempFolder temp;
  auto db = open_fresh(temp.path() / "m.db");
  // The star unwraps the result, not the value: an absent key is a successful read that yields
  // nullopt.
  EXPECT_EQ(*get_meta_value(*db, "healthcare_specialty"), std::nullopt);
  ASSERT_TRUE(set_meta_value(*db, "healthcare_specialty", "cardiology"));
  ASSERT_TRUE(set_meta_value(*db, "healthcare_specialty", "oncology"));
  EXPECT_EQ(*get_meta_value(*db, "healthcare_specialty"), "oncology");
  // Without its table the read has to report an error, which keeps a broken database
  // distinguishable from an absent key.
  exec(*db, "DROP TABLE fw_meta");
  EXPECT_EQ(get_meta_value(*db, "k").error().display(), "Query error: no such table: fw_meta");
  EXPECT_FALSE(set_meta_value(*db, "k", "v").has_value());
}

}  // namespace
}  // namespace ferrowhistle::database
