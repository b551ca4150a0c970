// Backups against other processes: the key lock between processes, and an export killed part way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <thread>

#include "platform/linux/file_secret_store.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_folder.h"
#include "services/backup/backup_keys.h"
#include "services/backup/backup_read.h"
#include "services/backup/backup_runs.h"
#include "services/library/history.h"
#include "support/database_fixture.h"
#include "support/platform/memory_secret_store.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;
using database::testing::TempFolder;

// Reads the file as raw bytes; one that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tells the test through a pipe that the key lock is held, then never answers.
class StuckSecretStore : public platform::SecretStore {
 public:
  explicit StuckSecretStore(int signal_fd) : signal_fd_(signal_fd) {}
  platform::SecretRead find(std::string_view) override {
    (void)!::write(signal_fd_, "x", 1);
    // pause returns after a handled signal, so the loop keeps the process inside the lock until it
    // is killed.
    for (;;) ::pause();
  }
  bool store(std::string_view, std::string_view) override { return false; }

 private:
  int signal_fd_;
};

// Tries the lock without waiting and lets it go again on close. A lock taken with flock belongs to
// the open file, not the process, so this also notices a holder within the same process. A missing
// file counts as not free, because nothing is created here.
bool lock_is_free(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return taken;
}

// A child process takes the key lock and stays in it, while a thread of the test asks for the key
// and must wait. Killing the child has to free the lock, and the waiting call then creates and
// stores the key.
TEST(BackupKeyLock, AnotherProcessWaitsWhileTheFirstHoldsIt) {
  BackupControl control;
  TempFolder temp;
  const fs::path lock_file = temp.path() / "key.lock";
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(pipe_fds[0]);
    // The key lookup reaches find while the lock is held and does not come back, so the lines
    // after this call are not expected to run.
    StuckSecretStore stuck(pipe_fds[1]);
    (void)get_device_backup_key(control, stuck, lock_file);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // With the parent's own write end closed, a child that dies early makes the read return 0
  // instead of blocking for ever.
  char byte = 0;
  ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);  // the holder is inside the lock
  ::close(pipe_fds[0]);
  EXPECT_FALSE(lock_is_free(lock_file));

  platform::MemorySecretStore secrets;
  auto key = std::async(std::launch::async, [&] { return get_device_backup_key(control, secrets, lock_file); });
  // Still waiting after 300 ms, and the next check shows that it has not written a key outside the
  // lock either.
  EXPECT_EQ(key.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(secrets.writes(), 0);

  // SIGKILL lets no cleanup code run; the kernel closes the child's files, and that alone releases
  // the lock.
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  // The 30 seconds are a ceiling for a slow machine; the call normally returns soon after the lock
  // is free.
  ASSERT_EQ(key.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::string created = key.get();
  EXPECT_TRUE(is_valid_device_key(created));
  EXPECT_EQ(secrets.find(kDeviceKeyAccount).value, created);
  EXPECT_TRUE(lock_is_free(lock_file));
  EXPECT_EQ(fs::file_size(lock_file), 0u);  // only locked, never written
}

// Four processes ask for the device key at once with an empty store. The first to get the lock
// creates the key, and the others must find it there instead of replacing it with their own.
TEST(BackupKeyLock, ProcessesStartingTogetherAgreeOnOneDeviceKey) {
  BackupControl control;
  TempFolder temp;
  const fs::path lock_file = temp.path() / "key.lock";
  const fs::path store_folder = temp.path() / "secrets";
  int start[2];
  int answers[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(answers), 0);
  constexpr int kProcesses = 4;
  std::vector<pid_t> children;
  // Each child closes its copy of the start pipe's write end; a copy left open would keep the pipe
  // from ending and the children from starting.
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      (void)!::read(start[0], &go, 1);  // released together when the test closes the pipe
      // Opened separately in each child, so the processes can agree only through the files on
      // disk.
      platform::FileSecretStore store(store_folder);
      const std::string key = get_device_backup_key(control, store, lock_file);
      (void)!::write(answers[1], key.data(), key.size());
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  ::close(answers[1]);
  std::string all;
  char buffer[256];
  // Reads until the pipe ends, which happens once the parent's write end is closed and the last
  // child has exited.
  for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  ::close(answers[0]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Four keys of 64 characters make 256. Writes this small are atomic on a pipe, so the keys
  // arrive in unknown order but are not mixed together.
  ASSERT_EQ(all.size(), 64u * kProcesses);
  const std::string first = all.substr(0, 64);
  EXPECT_TRUE(is_valid_device_key(first));
  // The machine key would also be the same in all four processes, so equality alone would not
  // prove that a new key was stored.
  EXPECT_NE(first, derive_machine_key());
  for (int i = 1; i < kProcesses; ++i) EXPECT_EQ(all.substr(64 * i, 64), first) << i;
  EXPECT_EQ(platform::FileSecretStore(store_folder).find(kDeviceKeyAccount).value, first);
}

// An export process killed at seeded random moments: the destination always holds one whole
// export, the earlier one or a new one, and a leftover temporary never passes for a backup.
TEST(ExportKilled, TheFileIsTheOldExportOrANewOneNeverATornOne) {
  TempFolder temp;
  platform::MemorySecretStore secrets;
  BackupControl control;
  BackupPlaces places{.control = control};
  places.secrets = &secrets;
  places.home = temp.path() / "home";
  places.app_data_folder = temp.path() / "data";
  places.key_lock_file = temp.path() / "key.lock";
  places.application_id = "com.ferrowhistle.insurance";
  fs::create_directories(*places.home);
  const fs::path db_file = temp.path() / "db.sqlite";
  constexpr std::size_t kRecords = 400;
  {
    auto db = database::testing::open_fresh(db_file);
    // One transaction for the 400 inserts spares a commit to disk for each record.
    database::testing::exec(*db, "BEGIN");
    for (std::size_t i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(library::upsert_transcription(*db, {fmt::format("r{:05}", i),
                                                      std::string(4000, static_cast<char>('a' + i % 26)),
                                                      "dictation",
                                                      1200,
                                                      1.25,
                                                      "2025-01-01T10:00:00+00:00",
                                                      "2025-01-01T10:00:00+00:00",
                                                      false,
                                                      {},
                                                      ""}));
    }
    database::testing::exec(*db, "COMMIT");
  }
  auto target = resolve_backup_target(places);  // makes the device key both sides share
  ASSERT_TRUE(target) << target.error();
  const fs::path out_folder = *places.home / "Documents";
  fs::create_directories(out_folder);
  places.export_folders = {out_folder};
  const fs::path destination = out_folder / "everything.qzb";
  {
    auto state = AppState::create();
    state->db->set(std::shared_ptr<database::Database>(database::testing::open_fresh(db_file)));
    // Gives the first round a whole export to fall back on, and the listing its one expected file.
    ASSERT_TRUE(export_transcriptions(state->db, places, destination.string()));
  }

  // The fixed seed repeats the delays, though where a kill lands within an export still depends on
  // the machine.
  std::mt19937 random(46);
  std::uniform_int_distribution<int> delay_ms(50, 1200);
  for (int round = 0; round < 6; ++round) {
    const std::string before = read_file(destination);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Opens its own database after the fork, because an SQLite connection must not be carried
      // into a child process.
      auto state = AppState::create();
      state->db->set(std::shared_ptr<database::Database>(database::testing::open_fresh(db_file)));
      // Exports over and over, so that a kill after any of the delays is likely to fall within
      // one.
      for (;;) (void)export_transcriptions(state->db, places, destination.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string after = read_file(destination);
    // Unchanged bytes are the earlier export, already checked; anything else has to open and hold
    // the full set of records.
    if (after != before) {
      auto opened = read_backup_file(*target, destination, std::nullopt);
      ASSERT_TRUE(opened) << "round " << round << ": " << opened.error().display();
      ASSERT_EQ(opened->transcriptions.size(), kRecords) << round;
      // The last record is number 399, and 399 % 26 = 9, so its text is 4,000 times the letter j.
      EXPECT_EQ(opened->transcriptions.back().text, std::string(4000, static_cast<char>('a' + (kRecords - 1) % 26)));
    }
    // Points a copy of the target at the export folder. The tag is dropped because the export's
    // name does not carry it.
    BackupTarget export_listing = *target;
    export_listing.folder = out_folder;
    export_listing.tag.reset();
    const auto listed = list_backups(export_listing);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u) << round;
    EXPECT_EQ(listed->front().path, destination);
    for (const auto& entry : fs::directory_iterator(out_folder)) {
      // A killed export may leave a temporary behind; it must just not end in .qzb, or it could be
      // listed as a backup.
      if (entry.path() == destination) continue;
      EXPECT_NE(entry.path().extension(), ".qzb") << entry.path();
    }
  }
  EXPECT_TRUE(read_backup_file(*target, destination, std::nullopt));
}

}  // namespace
}  // namespace ferrowhistle::backup
