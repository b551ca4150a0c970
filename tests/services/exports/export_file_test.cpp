/*
 * Runs the export writer against a throwaway home folder and checks both the sentence it returns
 * and what is left on disk. The fixture builds a folder tree with planted links and a list of
 * allowed folders, and the helper that calls the writer turns success into an empty string so that
 * outcomes compare as text. Whole folder listings are compared, so a stray temporary fails a test
 * just as a missing export does. Tests of interrupted exports fork a child, let it die part way
 * and inspect the folder from the parent. Where notes of named temporaries matter, the record
 * folder is set first and the cleanup is called afterwards. The closing tests cover how the user's
 * own folder settings are found.
 */
#include "services/exports/export_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/user_folders.h"
#include "services/exports/export_destination.h"
#include "services/exports/named_temporaries.h"
#include "support/database_fixture.h"
#include "support/hostile_paths.h"
#include "util/file_sentences.h"

namespace ferrowhistle::exports {
namespace {

namespace fs = std::filesystem;
using database::testing::TempFolder;

// A file that cannot be opened gives the same empty string as an empty one, so tests that care
// about the difference check existence or size separately.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Sorted because directory iteration has no defined order. Hidden names are included, which is
// what makes a leftover ".part" file visible; subfolders are listed but not entered.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"Downloads", "Desktop", "Documents/claims", ".ssh", "Downloads-x"}) {
      fs::create_directories(home() / folder);
    }
    // Later tests compare this text to show that nothing was written or removed through a link.
    std::ofstream(home() / ".ssh" / "authorized_keys") << "key";
    // One link leads into an allowed folder, one leads out of an allowed folder, and the third
    // makes the file itself a link.
    fs::create_directory_symlink(home() / "Desktop", home() / "desk-link");
    fs::create_directory_symlink(home() / ".ssh", home() / "Downloads" / "escape");
    fs::create_symlink(home() / ".ssh" / "authorized_keys", home() / "Downloads" / "keys.json");
    // "Missing" is not created, so each check also runs with an allowed folder that does not
    // exist.
    allowed_ = {home() / "Downloads", home() / "Desktop", home() / "Documents", home() / "Missing"};
  }

  const fs::path& home() const { return temp_.path(); }

  // An empty result means the file was written; anything else is the sentence for the user.
  std::string write(const fs::path& file, std::string_view content = "data") {
    auto written = write_export_file(file, content, allowed_);
    return written ? "" : written.error();
  }

  TempFolder temp_;
  std::vector<fs::path> allowed_;
};

TEST_F(ExportFileTest, DestinationTable) {
  test::link_loop(home() / "Downloads", "loop");
  const std::string outside(exports::kOutsideAllowedFolders);
  // An empty error marks a row that must succeed. The names ".json" and ".." have no extension in
  // std::filesystem terms, since a leading dot starts a name, so they belong with the extension
  // errors.
  const struct {
    fs::path file;
    std::string error;
  } cases[] = {
      {home() / "Downloads" / "library.md", ""},
      {home() / "Downloads" / "library.MD", ""},
      {home() / "Desktop" / "audit.csv", ""},
      {home() / "Documents" / "claims" / "notes.txt", ""},  // a subfolder
      {home() / "desk-link" / "subs.srt", ""},              // a link that resolves into Desktop
      {home() / "Downloads" / ".." / "Desktop" / "x.vtt", ""},
      {home() / "Downloads" / ".." / ".ssh" / "x.json", outside},
      {home() / "Downloads" / "escape" / "x.json", outside},  // a link out of Downloads
      {home() / "Downloads-x" / "x.json", outside},           // a name that only starts like Downloads
      {home() / "x.json", outside},
      {"/tmp/x.json", outside},
      {home() / "Downloads" / "keys.json", std::string(exports::kChooseOtherName)},  // the file is a link
      {home() / "Downloads" / "nowhere" / "x.json", std::string(file_sentences::kFolderMissing)},
      {test::path_too_long(home() / "Downloads", "x.json"), std::string(file_sentences::kSavePathTooLong)},
      {home() / "Downloads" / "loop" / "x.json", std::string(file_sentences::kFolderLinkLoop)},
      {"x.json", std::string(exports::kChooseFolder)},
      {fs::path("Downloads") / "x.json", std::string(exports::kChooseFolder)},  // relative to wherever we run
      {home() / "Downloads" / "library.pdf", std::string(kExportExtensionMessage)},
      {home() / "Downloads" / ".json", std::string(kExportExtensionMessage)},
      {home() / "Downloads" / "..", std::string(kExportExtensionMessage)},
      {home() / "Downloads" / "noext", std::string(kExportExtensionMessage)},
      {home() / "Downloads" / "nowhere" / "x.exe", std::string(kExportExtensionMessage)},  // extension first
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.file), c.error) << c.file;
  // keys.json in Downloads points here: a write that followed the link would have put "data" in
  // place of "key".
  EXPECT_EQ(read_file(home() / ".ssh" / "authorized_keys"), "key");
  // The row that went through desk-link must have landed in the real folder.
  EXPECT_EQ(read_file(home() / "Desktop" / "subs.srt"), "data");
}

TEST_F(ExportFileTest, CheckAloneWritesNothing) {
  // nullopt means there is no objection to the destination.
  EXPECT_EQ(check_export_destination(home() / "Downloads" / "a.json", allowed_), std::nullopt);
  EXPECT_FALSE(fs::exists(home() / "Downloads" / "a.json"));
  // With no allowed folders, the path that just passed is refused.
  const std::vector<fs::path> none;
  EXPECT_EQ(check_export_destination(home() / "Downloads" / "a.json", none),
            std::string(exports::kOutsideAllowedFolders));
}

TEST_F(ExportFileTest, WritesReplaceWholeFilesAndLeaveNoTemporaries) {
  const fs::path file = home() / "Documents" / "audit.json";
  EXPECT_EQ(write(file, "[{\"id\":\"1\"}]"), "");
  EXPECT_EQ(read_file(file), "[{\"id\":\"1\"}]");
  // Two bytes replace twelve, so overwriting in place without truncation would leave a visible
  // tail of the first export.
  EXPECT_EQ(write(file, "[]"), "");
  EXPECT_EQ(read_file(file), "[]");
  EXPECT_EQ(write(home() / "Documents" / "empty.txt", ""), "");
  // Checked by type and size because read_file could not tell an empty export from a missing one.
  EXPECT_TRUE(fs::is_regular_file(home() / "Documents" / "empty.txt"));
  EXPECT_EQ(fs::file_size(home() / "Documents" / "empty.txt"), 0u);
  EXPECT_EQ(folder_entries(home() / "Documents"), (std::vector<std::string>{"audit.json", "claims", "empty.txt"}));
}

TEST_F(ExportFileTest, AFailedWriteKeepsThePreviousFileWhole) {
  const fs::path file = home() / "Downloads" / "library.txt";
  ASSERT_EQ(write(file, "previous export"), "");

  // Files may not grow past 64 KiB for a moment: the write of a larger export fails part way.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit fail
  // with an error that the exporter can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The export is
  // 262144 bytes against a limit of 65536.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept in a variable so that the limit and the signal handler are restored before anything is
  // checked.
  const std::string error = write(file, std::string(256 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(error, file_sentences::kNoRoom);
  EXPECT_EQ(read_file(file), "previous export");
  EXPECT_EQ(folder_entries(home() / "Downloads"), (std::vector<std::string>{"escape", "keys.json", "library.txt"}));
}

TEST_F(ExportFileTest, AnExportThatDiesPartWayLeavesNothingInTheFolder) {
  const fs::path folder = home() / "Documents";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves by a signal or by _exit, so it never runs the fixture's destructors or the
  // rest of the test on the parent's folder.
  if (child == 0) {
    // Killed by SIGXFSZ part way through, like a crash in the middle of the write.
    rlimit small{64 * 1024, 64 * 1024};
    // An ignored signal survives fork, so the default action is set explicitly to make the
    // oversized write fatal.
    std::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)write_export_file(folder / "library.json", std::string(256 * 1024, 'x'), allowed_);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that got through the export would have exited normally, and the test would have shown
  // nothing about a crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // No cleanup runs between the child's death and this listing, so the partial file cannot have
  // had a name in the folder.
  EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"claims"}));
}

TEST_F(ExportFileTest, LeftoversOfInterruptedExportsAreRemovedByTheNextExport) {
  const fs::path folder = home() / "Downloads";
  const auto put = [&](const std::string& name, std::chrono::minutes age) {
    std::ofstream(folder / name) << "partial library";
    // The stream above is closed at the end of its statement. Setting the time earlier would be
    // undone by the flush on closing.
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
  };
  put(".library.json.0123456789ab.part", std::chrono::minutes(90));  // ours, interrupted long ago
  // Removed at two minutes, while the one of zero minutes below stays: age decides between files
  // whose names both fit.
  put(".notes.TXT.a1b2c3d4e5f6.part", std::chrono::minutes(2));      // ours, another export's name
  put(".audit.csv.00aa11bb22cc.part", std::chrono::minutes(0));      // perhaps still being written
  put(".photo.png.0123456789ab.part", std::chrono::minutes(90));     // not an export
  put("movie.mkv.part", std::chrono::minutes(90));                   // some other program's
  // Ten characters stand before ".part" here, where the removed names have twelve.
  put(".library.json.0123456789.part", std::chrono::minutes(90));    // not our naming

  // The cleanup is a side effect of an ordinary export into the same folder, whatever name that
  // export has.
  EXPECT_EQ(write(folder / "library.json", "[]"), "");

  EXPECT_EQ(folder_entries(folder),
            (std::vector<std::string>{".audit.csv.00aa11bb22cc.part", ".library.json.0123456789.part",
                                      ".photo.png.0123456789ab.part", "escape", "keys.json", "library.json",
                                      "movie.mkv.part"}));
}

// An export writing where unnamed files cannot be made (forced here by refusing them to the
// process) is killed part way; the next start removes its hidden temporary, wherever it was, and
// keeps the one another export still writes. Notes of the earlier kind remove nothing.
TEST_F(ExportFileTest, NamedTemporaryOfAKilledExportIsRemovedByTheNextStart) {
  // Must come before the links below: nothing else in the test creates the folder they are placed
  // in.
  note_named_temporaries_in(home() / "record");
  std::ofstream(home() / "notes.txt") << "the user's";
  // These names are sixteen hex digits alone, without the device and inode numbers that named_for
  // adds in the next test. Both point at real files that must survive.
  fs::create_symlink(home() / "notes.txt", home() / "record" / "0011223344556677");
  fs::create_symlink(home() / ".ssh" / "authorized_keys", home() / "record" / "8899aabbccddeeff");

  // Each child reports over "ready" that it is half way. Nothing is written to "never", and its
  // write end stays open, so a read from it blocks until the child is killed.
  int ready[2];
  int never[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(never), 0);
  // Returns the child's pid to the parent, or -1 if fork failed; the child itself never returns
  // from here.
  const auto exporting = [&](const fs::path& folder) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // The filter allows everything except opens whose flags contain __O_TMPFILE. The flags are the
    // third argument of openat and the second of open, hence A2 and A1. It applies to the child
    // only, so the parent's own file calls are unaffected.
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(openat), 1,
                       SCMP_A2(SCMP_CMP_MASKED_EQ, __O_TMPFILE, __O_TMPFILE));
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(open), 1,
                       SCMP_A1(SCMP_CMP_MASKED_EQ, __O_TMPFILE, __O_TMPFILE));
    if (::seccomp_load(filter) != 0) ::_exit(2);
    (void)replace_file_in_folder(
        folder, "library.json",
        [&](const PutPiece& put) {
          (void)put("[{\"text\": \"half of it");
          (void)!::write(ready[1], "x", 1);
          char byte = 0;
          (void)!::read(never[0], &byte, 1);
          return 0;
        },
        FileAccess::Shared);
    ::_exit(0);
  };
  const pid_t killed = exporting(home() / "Documents" / "claims");
  // Needed before the kill below: a pid of -1 would send SIGKILL to every process this user may
  // signal.
  ASSERT_GT(killed, 0);
  const pid_t running = exporting(home() / "Desktop");
  ASSERT_GT(running, 0);
  char byte = 0;
  // One byte per child, in either order. After both reads, both exports have handed over half
  // their content and are blocked.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto hidden_temporaries = [](const fs::path& folder) {
    std::vector<std::string> names = folder_entries(folder);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".part"); });
    return names.size();
  };
  // Shows that the filter took effect; with an unnamed file there would be nothing to clean up and
  // the later checks would prove little.
  ASSERT_EQ(hidden_temporaries(home() / "Documents" / "claims"), 1u) << "the export writes a named temporary";
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  int status = 0;
  // Once reaped, the process is gone and its descriptors are closed, so the cleanup meets a truly
  // dead export.
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);

  remove_abandoned_temporaries();
  EXPECT_TRUE(folder_entries(home() / "Documents" / "claims").empty());
  EXPECT_EQ(hidden_temporaries(home() / "Desktop"), 1u) << "a running export keeps its temporary";
  EXPECT_EQ(read_file(home() / "notes.txt"), "the user's");
  EXPECT_EQ(read_file(home() / ".ssh" / "authorized_keys"), "key");
  // The two planted links and the killed export's note are gone.
  EXPECT_EQ(folder_entries(home() / "record").size(), 1u) << "only the running export's note is left";

  ::kill(running, SIGKILL);
  ASSERT_EQ(::waitpid(running, &status, 0), running);
  // The same call that spared this temporary removes it once its writer is dead.
  remove_abandoned_temporaries();
  EXPECT_TRUE(folder_entries(home() / "Desktop").empty());
  EXPECT_TRUE(folder_entries(home() / "record").empty());
  for (const int fd : {ready[0], ready[1], never[0], never[1]}) ::close(fd);
}

// Notes that lead anywhere but to the very temporary they name remove nothing of the user's: a
// path through "..", through a linked folder, into the home with another file's identity or as a
// note of the earlier kind, a link named like a temporary. Each such note is dropped.
TEST_F(ExportFileTest, PlantedNotesRemoveNothingOfTheUsers) {
  // The form matches the names that the leftovers test expects to be removed, so the name alone
  // would not protect these files.
  const std::string temporary = ".claim.json.0123456789ab.part";
  const fs::path users[] = {home() / temporary, home() / "Desktop" / temporary, home() / "Documents" / temporary};
  for (const fs::path& file : users) std::ofstream(file) << "the user's";
  const fs::path keys = home() / ".ssh" / "authorized_keys";
  fs::create_symlink(keys, home() / "Downloads" / temporary);
  // Builds a note name from the random part and the file's device and inode in hex: device 2051
  // and inode 6699 give "00000000000000a1-803-1a2b". stat follows links, so a link yields the
  // identity of its target.
  const auto named_for = [](std::string_view random, const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return fmt::format("{}-{:x}-{:x}", random, info.st_dev, info.st_ino);
  };
  // The first two rows carry the true identity of the file they reach, so only the route in the
  // path can give them away. The third has a plain path but the wrong identity, and the fourth has
  // no identity at all.
  const struct {
    const char* what;
    std::string note;
    fs::path target;
  } planted[] = {
      {"through ..", named_for("00000000000000a1", users[2]), home() / "Documents" / "claims" / ".." / temporary},
      {"through a linked folder", named_for("00000000000000a2", users[1]), home() / "desk-link" / temporary},
      {"into the home, another file's identity", named_for("00000000000000a3", users[1]), users[0]},
      {"into the home, the earlier kind", "00000000000000a4", users[0]},
      {"a link named like a temporary", named_for("00000000000000a5", keys), home() / "Downloads" / temporary},
  };
  for (const auto& one : planted) {
    SCOPED_TRACE(one.what);
    // Characters 14 and 15 of the note are "a1" to "a5", which gives each case its own folder,
    // such as "record-a1".
    const fs::path record = home() / ("record-" + one.note.substr(14, 2));
    note_named_temporaries_in(record);
    fs::create_symlink(one.target, record / one.note);
    remove_abandoned_temporaries();
    for (const fs::path& file : users) EXPECT_EQ(read_file(file), "the user's") << file;
    // is_symlink looks at the link itself, so this fails if the link was removed even though its
    // target survived.
    EXPECT_TRUE(fs::is_symlink(home() / "Downloads" / temporary));
    EXPECT_EQ(read_file(keys), "key");
    EXPECT_TRUE(folder_entries(record).empty());
  }
}

// A link at the record folder's place is left as it is: the folder it leads to keeps its mode and
// everything in it, notes to its files among them; nothing is noted and exports still work.
TEST_F(ExportFileTest, ALinkAtTheRecordFoldersPlaceIsLeftAlone) {
  const fs::path users = home() / "Documents";
  const fs::path temporary = users / ".claim.json.0123456789ab.part";
  std::ofstream(temporary) << "the user's";
  struct stat info {};
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  // This note has the right identity and a direct path, so it would be acted on if the cleanup
  // followed the link to this folder.
  fs::create_symlink(temporary, users / fmt::format("00000000000000b1-{:x}-{:x}", info.st_dev, info.st_ino));
  fs::create_symlink(temporary, users / "00000000000000b2");
  fs::create_directory_symlink(users, home() / "record");
  // Mode and listing are taken before the call that might change them.
  const auto mode = fs::status(users).permissions();
  const auto entries = folder_entries(users);

  note_named_temporaries_in(home() / "record");
  remove_abandoned_temporaries();
  EXPECT_EQ(fs::status(users).permissions(), mode);
  EXPECT_EQ(folder_entries(users), entries);
  EXPECT_EQ(read_file(temporary), "the user's");
  EXPECT_EQ(write(home() / "Desktop" / "library.json", "[]"), "");
  // Compared again after a successful export, to show that no note was written through the link.
  EXPECT_EQ(folder_entries(users), entries);
}

TEST_F(ExportFileTest, ADirectoryInTheWayIsReportedAndLeftAlone) {
  fs::create_directory(home() / "Downloads" / "taken.json");
  EXPECT_EQ(write(home() / "Downloads" / "taken.json"), file_sentences::kFolderInTheWay);
  EXPECT_TRUE(fs::is_directory(home() / "Downloads" / "taken.json"));
  // The failed export must leave no temporary beside the folder either.
  EXPECT_EQ(folder_entries(home() / "Downloads"), (std::vector<std::string>{"escape", "keys.json", "taken.json"}));
}

TEST(UserFoldersTest, UserDirsEntries) {
  const fs::path home = "/home/ann";
  const std::string content =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/ann/docs/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/../other\"\n"
      "XDG_PICTURES_DIR=relative\n"
      "XDG_VIDEOS_DIR=\"/\"\n"
      "XDG_TEMPLATES_DIR=\"$HOMEWORK\"\n";
  using platform::user_folders::folder_from_user_dirs;
  // $HOME is replaced by the home passed in, not by the one in the environment.
  EXPECT_EQ(folder_from_user_dirs(content, "XDG_DESKTOP_DIR", home), fs::path("/home/ann/Schreibtisch"));
  // An absolute path outside the home is accepted, and its trailing slash is dropped.
  EXPECT_EQ(folder_from_user_dirs(content, "XDG_DOCUMENTS_DIR", home), fs::path("/data/ann/docs"));
  // Switched off (the home folder itself), the root, malformed or missing entries give nothing.
  for (const char* key :
       {"XDG_DOWNLOAD_DIR", "XDG_VIDEOS_DIR", "XDG_PICTURES_DIR", "XDG_TEMPLATES_DIR", "XDG_PUBLICSHARE_DIR"}) {
    // "$HOMEWORK" must not be read as $HOME followed by "WORK", and XDG_PUBLICSHARE_DIR does not
    // occur in the content.
    EXPECT_EQ(folder_from_user_dirs(content, key, home), std::nullopt) << key;
  }
  // The ".." is resolved, from /home/ann/../other to /home/other, and the result may lie outside
  // the home.
  EXPECT_EQ(folder_from_user_dirs(content, "XDG_MUSIC_DIR", home), fs::path("/home/other"));
}

TEST(UserFoldersTest, ExportFoldersFallBackToEnglishNamesUnderHome) {
  TempFolder home;
  const char* saved_home = std::getenv("HOME");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = saved_home ? saved_home : "";
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config_text = saved_config ? saved_config : "";
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  fs::create_directories(home.path() / "config");
  std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";

  // Read while the changed environment is in force and checked only after it is restored, so a
  // failure does not affect other tests.
  const auto folders = platform::user_folders::export_folders();

  // A variable that was unset is unset again rather than left as an empty string.
  if (saved_home)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
  if (saved_config)
    ::setenv("XDG_CONFIG_HOME", saved_config_text.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  // Only the desktop has an entry, so the other two take the English names. None of the three
  // folders exists here, so they are returned without being present on disk.
  EXPECT_EQ(folders,
            (std::vector<fs::path>{home.path() / "Downloads", home.path() / "Bureau", home.path() / "Documents"}));
}

}  // namespace
}  // namespace ferrowhistle::exports
