/*
 * Checks how a panic is worded and which file its record lands in. The log's folder is taken from
 * TEMP and TMPDIR, which belong to the whole process, so the fixture saves both before each test
 * and puts them back after it. The tests then point them into a temporary folder, append records
 * and read the files back. The panic itself runs in a child process, whose log file the parent
 * reads afterwards.
 */
#include "core/crash_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace ferrowhistle::crash_log;

namespace {

TEST(CrashLogTest, PanicTimeShowsTheShortestExactFraction) {
  constexpr std::int64_t t = 1772356502;  // 2026-03-01 09:15:02 UTC
  const struct {
    std::uint32_t nanos;
    const char* expected;
  } cases[] = {
      {0, "2026-03-01 09:15:02 UTC"},
      {250'000'000, "2026-03-01 09:15:02.250 UTC"},
      {1'000'000, "2026-03-01 09:15:02.001 UTC"},
      {250'500'000, "2026-03-01 09:15:02.250500 UTC"},
      {1'000, "2026-03-01 09:15:02.000001 UTC"},
      {123'456'789, "2026-03-01 09:15:02.123456789 UTC"},
  };
  // The fraction grows in groups of three digits: 250'000'000 ns fits in .250, 250'500'000 needs
  // .250500, and 123'456'789 needs all nine. Zero drops the point as well.
  for (const auto& c : cases) EXPECT_EQ(format_panic_time(t, c.nanos), c.expected) << c.nanos;
  EXPECT_EQ(format_panic_time(0, 0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(format_panic_time(951782400, 0), "2000-02-29 00:00:00 UTC");
}

TEST(CrashLogTest, DescriptionNamesTheLocationAndTheMessageOnItsOwnLine) {
  const auto where = std::source_location::current();
  const std::string prefix = "panicked at " + std::string(where.file_name()) + ":" + std::to_string(where.line());
  // Only the start is compared, which leaves room for more location detail after the line number.
  EXPECT_TRUE(panic_description(where, "").starts_with(prefix));
  EXPECT_EQ(panic_description(where, "").find('\n'), std::string::npos);
  EXPECT_TRUE(panic_description(where, "boom").ends_with(":\nboom"));
}

class CrashLogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_temp_ = read("TEMP");
    saved_tmpdir_ = read("TMPDIR");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    restore("TEMP", saved_temp_);
    restore("TMPDIR", saved_tmpdir_);
  }
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // An unset variable and an empty one are kept apart, because an empty TEMP still counts as a
  // choice of folder.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> saved_temp_, saved_tmpdir_;
  // Must stay above folder_, which is initialised from it; members are built in the order they are
  // declared.
  ferrowhistle::test::TempFolder temp_;
  const fs::path folder_ = temp_.path();
};

TEST_F(CrashLogFolderTest, FolderComesFromTempThenTmpdirThenSlashTmp) {
  ::unsetenv("TEMP");
  ::setenv("TMPDIR", (folder_.string() + "/").c_str(), 1);
  // The file name is joined on with its own slash and the folder is not tidied, so a trailing
  // slash in TMPDIR shows up as two.
  EXPECT_EQ(crash_log_path(), folder_.string() + "//ferrowhistle-crash.log");
  ::setenv("TEMP", "", 1);
  // TEMP is set though empty, so it wins over TMPDIR and the path starts at the root.
  EXPECT_EQ(crash_log_path(), "/ferrowhistle-crash.log");
  ::unsetenv("TEMP");
  ::setenv("TMPDIR", "\xff", 1);
  // The byte 0xff never occurs in valid UTF-8; a TMPDIR holding it is passed over for /tmp.
  EXPECT_EQ(crash_log_path(), "/tmp/ferrowhistle-crash.log");
}

TEST_F(CrashLogFolderTest, RecordsAreAppendedPrivatelyAndNeverThroughASymlink) {
  ::unsetenv("TEMP");
  ::setenv("TMPDIR", folder_.c_str(), 1);
  append_record("SETUP ERROR: first");
  append_record("SETUP ERROR: second");
  const fs::path log = folder_ / "ferrowhistle-crash.log";
  std::stringstream content;
  content << std::ifstream(log).rdbuf();
  // Each call adds its own newline and keeps what earlier calls wrote.
  EXPECT_EQ(content.str(), "SETUP ERROR: first\nSETUP ERROR: second\n");
  struct stat info {};
  ::stat(log.c_str(), &info);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  fs::remove(log);
  const fs::path victim = folder_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, log);
  append_record("SETUP ERROR: planted");
  std::stringstream victim_content;
  victim_content << std::ifstream(victim).rdbuf();
  // Had the link been followed, the record would stand after "keep" in the target.
  EXPECT_EQ(victim_content.str(), "keep");
}

TEST_F(CrashLogFolderTest, AFilePlantedAtTheSharedNameIsLeftAloneAndTheRecordGoesToThePrivateFolder) {
  ::unsetenv("TEMP");
  ::setenv("TMPDIR", (folder_ / "shared").c_str(), 1);
  fs::create_directories(folder_ / "shared");
  fs::create_directories(folder_ / "private");
  set_private_folder(folder_ / "private");
  const fs::path shared = folder_ / "shared" / "ferrowhistle-crash.log";
  const fs::path private_log = folder_ / "private" / "ferrowhistle-crash.log";
  const auto text = [](const fs::path& path) {
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    return content.str();
  };

  struct Plant {
    const char* name;
    std::function<bool()> plant;  // false: cannot be planted here
  };
  const Plant plants[] = {
      {"a file of another user",
       [&] {
         // Giving a file to another owner takes root, so for other users this case is skipped.
         if (::geteuid() != 0) return false;
         std::ofstream(shared) << "theirs\n";
         return ::chown(shared.c_str(), 4242, 4242) == 0;
       }},
      {"a second link to another file",
       [&] {
         std::ofstream(folder_ / "shared" / "elsewhere") << "theirs\n";
         // The name is then a regular file with a link count of two; writing to it would also
         // change the other file.
         fs::create_hard_link(folder_ / "shared" / "elsewhere", shared);
         return true;
       }},
      {"a FIFO", [&] { return ::mkfifo(shared.c_str(), 0666) == 0; }},
      {"a folder", [&] { return fs::create_directory(shared); }},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    // Clears what the previous case left, be it file, FIFO or folder, and the private log, so the
    // exact comparison below sees one record only.
    fs::remove_all(shared);
    fs::remove(private_log);
    if (!p.plant()) continue;
    append_record("SETUP ERROR: planted");
    EXPECT_EQ(text(private_log), "SETUP ERROR: planted\n");
    // The FIFO must not be read here: opening it with no writer would block the test.
    if (fs::is_regular_file(shared)) {
      EXPECT_EQ(text(shared), "theirs\n");
    }
  }

  fs::remove_all(shared);
  fs::remove(private_log);
  append_record("SETUP ERROR: ours");
  EXPECT_EQ(text(shared), "SETUP ERROR: ours\n");
  EXPECT_FALSE(fs::exists(private_log)) << "a trustworthy shared file is used as before";
}

TEST(CrashLogDeathTest, PanicWritesARecordAndEndsTheProcess) {
  const ferrowhistle::test::TempFolder temp;
  const fs::path& folder = temp.path();
  ASSERT_FALSE(folder.empty());
  // The statement runs in a child process, so the changed environment and the installed hook do
  // not reach the other tests.
  EXPECT_DEATH(
      {
        ::unsetenv("TEMP");
        ::setenv("TMPDIR", folder.c_str(), 1);
        install_panic_hook();
        panic("state missing");
      },
      "PANIC at .* UTC: panicked at .*:\nstate missing");
  std::stringstream content;
  content << std::ifstream(folder / "ferrowhistle-crash.log").rdbuf();
  EXPECT_NE(content.str().find("state missing"), std::string::npos);
  EXPECT_EQ(content.str().find("SIGABRT"), std::string::npos) << "one record per panic";
}

}  // namespace
