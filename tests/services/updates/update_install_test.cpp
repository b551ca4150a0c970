// Installing an update for real: a program folder made here, a release manifest signed with a key
// pair made here, its archive served by the loopback server. Every failure leaves the program
// folder byte for byte as it was, and nothing beside it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/program_version.h"
#include "platform/linux/process_relaunch.h"
#include "platform/linux/session_bus_reach.h"
#include "release_signing.h"
#include "services/updates/feed_updater.h"
#include "services/updates/folder_exchange.h"
#include "services/updates/update_feed.h"
#include "support/eventually.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"

using namespace ferrowhistle;
using namespace std::chrono_literals;
using ferrowhistle::testing::LoopbackHttpServer;
using ferrowhistle::testing::manifest_text;
using ferrowhistle::testing::RecordedRequest;
using ferrowhistle::testing::ReleaseKey;
using ferrowhistle::testing::ScriptedResponse;
using ferrowhistle::testing::sha256_text;
using ferrowhistle::testing::signed_manifest;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// A stand-in program: asked for its version it says it, otherwise it records that it was started
// and the session bus it was given.
void write_program(const fs::path& path, const std::string& says, const std::string& version) {
  std::ofstream(path, std::ios::binary)
      << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'Ferrowhistle " << version
      << "'; exit 0; fi\necho \"${DBUS_SESSION_BUS_ADDRESS-none}\" > \"$(dirname \"$0\")/../started-" << says << "\"\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void write_list(const fs::path& folder, const std::vector<std::string>& names) {
  std::ofstream list(folder / "program-files.txt");
  for (const auto& name : names) list << name << '\n';
}

// Every path under folder with its content (links as their target), to compare byte for byte.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      files[name] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = file_text(entry.path());
    } else {
      files[name] = "folder";
    }
  }
  return files;
}

class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(keys_.key);
    make_old_program();
    before_ = snapshot(program_folder_);
    archive_ = make_archive({});
  }

  // The old program again, in a folder of this name instead.
  void move_program_to(const std::string& name) {
    fs::remove_all(program_folder_);
    program_folder_ = root_ / name;
    program_ = program_folder_ / "ferrowhistle";
    make_old_program();
    before_ = snapshot(program_folder_);
  }

  void make_old_program() {
    fs::create_directories(program_folder_);
    write_program(program_, "old", "0.1.0");
    std::ofstream(program_folder_ / "words.txt") << "old words\n";
    fs::create_symlink("words.txt", program_folder_ / "current-words");
    write_list(program_folder_, {"ferrowhistle", "words.txt", "current-words"});
  }

  // A gzip tar of a new program folder, with extra members written by Python's tarfile when given.
  std::string make_archive(const std::string& hostile_member, const std::string& new_version = "0.2.0",
                           bool with_list = true) {
    const fs::path staging = root_ / "staging";
    fs::create_directories(staging);
    write_program(staging / "ferrowhistle", "new", new_version);
    std::ofstream(staging / "words.txt") << "new words\n";
    std::string members = "ferrowhistle words.txt";
    if (with_list) {
      write_list(staging, {"ferrowhistle", "words.txt"});
      members += " program-files.txt";
    }
    const fs::path out = root_ / "made.tar.gz";
    std::string command = fmt::format("tar -czf '{}' -C '{}' {}", out.string(), staging.string(), members);
    if (!hostile_member.empty()) {
      command = fmt::format(
          "python3 -c \"import tarfile,io\nwith tarfile.open('{}','w:gz') as t:\n"
          " t.add('{}/ferrowhistle','ferrowhistle')\n m=tarfile.TarInfo('{}')\n {}\n t.addfile(m, io.BytesIO(b'x'))\"",
          out.string(), staging.string(), hostile_member, hostile_type_);
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string bytes = file_text(out);
    fs::remove_all(staging);
    fs::remove(out);
    return bytes;
  }

  // The feed's offer of a release: the manifest signed for `signed_version` and this archive.
  platform::AvailableUpdate update_for(const LoopbackHttpServer& server, const std::string& archive,
                                       const std::string& signed_version = "0.2.0") {
    const auto release = signed_manifest(keys_, manifest_text(signed_version, archive));
    platform::AvailableUpdate update;
    update.version = signed_version;
    update.url = server.url("/fw.tar.gz");
    update.size = archive.size();
    update.sha256 = sha256_text(archive);
    update.manifest = release.manifest;
    update.signature = release.signature;
    return update;
  }

  updates::FeedUpdater updater(updates::UpdaterSettings settings = loopback()) {
    updates::UpdateSource source;
    source.feed = "https://releases.test/feed.json";
    source.public_key = keys_.public_key();
    return updates::FeedUpdater(source, running_, program_, settings);
  }

  static updates::UpdaterSettings loopback() { return updates::UpdaterSettings{}.allowing_loopback_http(); }

  std::expected<void, std::string> install(const platform::AvailableUpdate& update,
                                           updates::UpdaterSettings settings = loopback()) {
    auto installer = updater(settings);
    return installer.download_and_install(update, [](const platform::UpdateEvent&) {});
  }

  void expect_untouched() {
    EXPECT_EQ(snapshot(program_folder_), before_);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"app"}) << "nothing is left beside the program";
  }

  ferrowhistle::test::TempFolder temp_;
  const fs::path root_ = temp_.path();
  fs::path program_folder_ = root_ / "app";
  fs::path program_ = program_folder_ / "ferrowhistle";
  ReleaseKey keys_ = ReleaseKey::make();
  std::map<std::string, std::string> before_;
  std::string archive_;
  std::string hostile_type_ = "m.type=tarfile.REGTYPE; m.size=1";
  std::string running_ = "0.1.0";
};

TEST_F(UpdateInstallTest, DownloadsWithProgressSwapsTheFolderAndTheRestartRunsTheNewProgram) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, archive_, true, std::nullopt};
  });
  // An earlier install stopped half way left its folder and its download beside the program.
  fs::create_directories(root_ / ".app-update-1" / "half");
  std::ofstream(root_ / ".app-update-1.tar.gz") << "partial";
  auto installer = updater();
  std::vector<platform::UpdateEvent> events;
  const auto installed = installer.download_and_install(
      update_for(server, archive_), [&](const platform::UpdateEvent& event) { events.push_back(event); });
  ASSERT_TRUE(installed) << installed.error();

  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events.front().kind, platform::UpdateEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, archive_.size());
  EXPECT_EQ(events.back().kind, platform::UpdateEvent::Kind::Finished);
  std::uint64_t sum = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, platform::UpdateEvent::Kind::Progress);
    sum += events[i].chunk_length;
  }
  EXPECT_EQ(sum, archive_.size());

  EXPECT_EQ(file_text(program_folder_ / "words.txt"), "new words\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(program_folder_ / "current-words"))) << "the old folder is gone whole";
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"app"});

  // The restart starts the program at its installed path, which is now the new version, with the
  // session bus this process was given even when this run went without it.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string bus_at_start = bus == nullptr ? "none" : bus;
  platform::go_without_session_bus();
  const auto relaunched = platform::ProcSelfLauncher{}.relaunch(program_);
  if (bus == nullptr) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_at_start.c_str(), 1);
  }
  ASSERT_TRUE(relaunched);
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(root_ / "started-new"); }));
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] {
    return file_text(root_ / "started-new") == bus_at_start + "\n";
  })) << file_text(root_ / "started-new");
  fs::remove(root_ / "started-new");
}

void never_answers(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  while (send("")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(UpdateInstallTest, EachFailureLeavesTheInstalledProgramAsItWas) {
  const ReleaseKey stranger = ReleaseKey::make();
  const std::string half = archive_.substr(0, archive_.size() / 2);
  const std::string older = make_archive({}, "0.0.9");
  // The offer carried with a manifest signed for this version and archive.
  const auto signed_as = [&](std::string version, std::string archive) {
    return [this, version, archive](platform::AvailableUpdate& update) {
      const auto release = signed_manifest(keys_, manifest_text(version, archive));
      update.manifest = release.manifest;
      update.signature = release.signature;
      update.version = version;
    };
  };
  const struct {
    const char* name;
    std::function<ScriptedResponse()> serve;
    std::function<void(platform::AvailableUpdate&)> change;
    std::string error;
  } cases[] = {
      {"signed by another key",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, std::nullopt};
       },
       [&](platform::AvailableUpdate& update) {
         update.signature = signed_manifest(stranger, manifest_text("0.2.0", archive_)).signature;
       },
       "The update's signature does not match; nothing was installed."},
      // The feed's words about the version, size and digest count for nothing against the manifest.
      {"an older signed archive offered under a newer version",
       [&] {
         return ScriptedResponse{200, {}, older, true, std::nullopt};
       },
       [&](platform::AvailableUpdate& update) {
         signed_as("0.0.9", older)(update);
         update.version = "99.0.0";
         update.size = older.size();
       },
       "Version 0.0.9 is not newer than the running 0.1.0."},
      {"another archive than the signed one",
       [&] {
         return ScriptedResponse{200, {}, older, true, std::nullopt};
       },
       signed_as("0.2.0", std::string(older.size(), 'x')),
       "The update archive is not the one its signature names; nothing was installed."},
      {"truncated",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, archive_.size() / 2};
       },
       nullptr, "The update download"},
      {"shorter than the manifest says",
       [&] {
         return ScriptedResponse{200, {}, half, false, std::nullopt};
       },
       nullptr, fmt::format("The update download ended early ({} of {} bytes).", half.size(), archive_.size())},
      {"larger than the manifest says",
       [&] {
         return ScriptedResponse{200, {}, archive_ + "tail", false, std::nullopt};
       },
       nullptr, fmt::format("The update archive is larger than the {} bytes the feed names.", archive_.size())},
      {"a downgrade",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, std::nullopt};
       },
       signed_as("0.0.9", archive_), "Version 0.0.9 is not newer than the running 0.1.0."},
      {"the same version",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, std::nullopt};
       },
       signed_as("0.1.0", archive_), "Version 0.1.0 is not newer than the running 0.1.0."},
      {"server error",
       [&] {
         return ScriptedResponse{404, {}, "missing", true, std::nullopt};
       },
       nullptr, "The update server answered with status 404."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return c.serve(); });
    auto update = update_for(server, archive_);
    if (c.change) c.change(update);
    const auto installed = install(update);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    EXPECT_LE(installed.error().size(), 120U);
    expect_untouched();
  }
}

TEST_F(UpdateInstallTest, AnArchiveServerThatNeverAnswersEndsAtTheDeadline) {
  LoopbackHttpServer server(never_answers);
  auto settings = loopback();
  settings.archive.deadline = std::chrono::milliseconds(500);
  auto installer = updater(settings);
  const auto installed =
      installer.download_and_install(update_for(server, archive_), [](const platform::UpdateEvent&) {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The update download did not finish in time.");
  expect_untouched();
}

// Hostile archives, correctly signed: nothing of them lands outside, and the program stays.
TEST_F(UpdateInstallTest, SignedArchivesThatBreakTheArchiveRulesAreNotInstalled) {
  const struct {
    const char* member;
    const char* type;
    const char* error;
  } cases[] = {
      {"../escaped", "m.type=tarfile.REGTYPE; m.size=1", "The update archive names a file outside its folder"},
      {"/tmp/absolute", "m.type=tarfile.REGTYPE; m.size=1", "The update archive names a file outside its folder"},
      {"outside-link", "m.type=tarfile.SYMTYPE; m.linkname='../../etc'", "The update archive holds a link that leads"},
      {"device", "m.type=tarfile.CHRTYPE; m.devmajor=1; m.devminor=3", "The update archive holds something that is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    hostile_type_ = c.type;
    const std::string archive = make_archive(c.member);
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
      return ScriptedResponse{200, {}, archive, true, std::nullopt};
    });
    auto installer = updater();
    const auto installed =
        installer.download_and_install(update_for(server, archive), [](const platform::UpdateEvent&) {});
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    expect_untouched();
    EXPECT_FALSE(fs::exists(root_.parent_path() / "escaped"));
  }
}

TEST_F(UpdateInstallTest, TooManyEntriesOrTooManyBytesAreRefused) {
  const struct {
    const char* name;
    updates::ArchiveLimits limits;
  } cases[] = {
      {"entries", {1024 * 1024, 1024 * 1024, 1}},
      {"bytes", {1024 * 1024, 8, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = root_ / "a.tar.gz";
    std::ofstream(archive, std::ios::binary) << archive_;
    const auto unpacked = updates::unpack_archive(archive, root_ / "into", c.limits);
    ASSERT_FALSE(unpacked);
    EXPECT_FALSE(fs::exists(root_ / "into"));
    fs::remove(archive);
  }
}

// The exchange is one rename: a process killed at any moment of swapping leaves the program's
// path naming one whole folder, the old or the new.
TEST_F(UpdateInstallTest, KilledWhileSwappingLeavesOneWholeProgram) {
  const fs::path fresh = root_ / ".app-update";
  fs::create_directories(fresh);
  write_program(fresh / "ferrowhistle", "new", "0.2.0");
  std::ofstream(fresh / "words.txt") << "new words\n";
  const auto after = snapshot(fresh);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    for (int swaps = 0;; ++swaps) {
      if (!updates::exchange_folders(program_folder_, fresh)) ::_exit(3);
      if (swaps == 50) (void)!::write(ready[1], "x", 1);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto now = snapshot(program_folder_);
  EXPECT_TRUE(now == before_ || now == after);
  const auto other = snapshot(fresh);
  EXPECT_TRUE((now == before_ && other == after) || (now == after && other == before_));
}

// An install killed after each step of the folder exchange, and while the new version answers its
// start check; then a start. Every time the program's folder holds a whole program that answers for
// its version: the new one only when it had confirmed its start, else the one before, put back and
// said so. Nothing of the install is left beside it, and a second start changes nothing. The same
// in a folder whose name is not UTF-8 (a Latin-1 byte), which the record keeps byte for byte.
TEST_F(UpdateInstallTest, KilledAtEachStepOfTheExchangeAStartLeavesAConfirmedProgram) {
  using Step = updates::ExchangeStep;
  const struct {
    const char* name;
    std::optional<Step> killed_after;  // none: killed while the new version is asked for its version
    bool new_kept;
    bool put_back;
  } cases[] = {
      {"after the record", Step::Recorded, false, false},
      {"after the exchange", Step::Exchanged, false, true},
      {"during the start check", std::nullopt, false, true},
      {"after the start check", Step::StartChecked, false, true},
      {"after the confirmation", Step::Confirmed, true, false},
      {"after the old version went", Step::OldRemoved, true, false},
  };
  const fs::path asked = root_ / "asked";
  const std::string latin1_name = std::string("r") + '\xe9' + "clamations";  // "é" in Latin-1: not UTF-8
  for (const std::string& folder_name : {std::string("app"), latin1_name}) {
    if (folder_name != program_folder_.filename().string()) move_program_to(folder_name);
    const fs::path fresh = root_ / (updates::update_folder_prefix(program_folder_) + "4242");
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + folder_name);
      fs::create_directories(fresh);
      if (c.killed_after) {
        write_program(fresh / "ferrowhistle", "new", "0.2.0");
      } else {
        // Answers only once it is killed: the check is under way when the install is.
        std::ofstream(fresh / "ferrowhistle")
            << "#!/bin/sh\necho $$ > '" << asked.string() << ".part'\nmv '" << asked.string() << ".part' '"
            << asked.string() << "'\nexec sleep 600\n";
        fs::permissions(fresh / "ferrowhistle", fs::perms::owner_all);
      }
      std::ofstream(fresh / "words.txt") << "new words\n";
      write_list(fresh, {"ferrowhistle", "words.txt"});
      const auto new_files = snapshot(fresh);

      const pid_t installer = ::fork();
      ASSERT_GE(installer, 0);
      if (installer == 0) {
        const auto killed_after = c.killed_after;
        const auto done = updates::exchange_program_folder(program_folder_, fresh, "ferrowhistle", "0.2.0", 60s,
                                                           [killed_after](Step step) {
                                                             if (step == killed_after) ::kill(::getpid(), SIGKILL);
                                                           });
        ::_exit(done ? 0 : 1);
      }
      pid_t checked = 0;
      if (!c.killed_after) {
        ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(asked); }));
        std::ifstream(asked) >> checked;
        ASSERT_EQ(::kill(installer, SIGKILL), 0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(installer, &status, 0), installer);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      if (checked > 0) ::kill(checked, SIGKILL);

      // The start, and where it put the version before back, that version's own start, which
      // tells the user.
      const std::string put_back =
          "Update: version 0.2.0 had not confirmed its start; the version before it was put back";
      const auto settled = updates::settle_unfinished_exchange(program_folder_);
      EXPECT_EQ(settled.put_back, c.put_back) << settled.said;
      EXPECT_EQ(settled.notice, std::nullopt);
      if (c.put_back) {
        EXPECT_EQ(settled.said, put_back);
        const auto restarted = updates::settle_unfinished_exchange(program_folder_);
        EXPECT_FALSE(restarted.put_back);
        EXPECT_EQ(restarted.said, put_back);
        EXPECT_EQ(restarted.notice, updates::put_back_notice("0.2.0"));
      }
      updater().remove_install_leftovers();
      EXPECT_EQ(snapshot(program_folder_), c.new_kept ? new_files : before_);
      EXPECT_TRUE(updates::confirm_program_starts(program_, c.new_kept ? "0.2.0" : "0.1.0", 20s));
      std::vector<std::string> beside;
      for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
      std::erase(beside, "asked");
      EXPECT_EQ(beside, std::vector<std::string>{folder_name}) << "nothing of the install is left";
      EXPECT_EQ(updates::settle_unfinished_exchange(program_folder_).said, "") << "settled once and for all";

      // The old version again, for the next case.
      fs::remove(asked);
      if (c.new_kept) {
        fs::remove_all(program_folder_);
        make_old_program();
      }
    }
  }
}

// A folder that holds anything that is not the program's (another program in a bin folder, or a
// folder without the program's list) is never swapped: an update would delete it whole.
TEST_F(UpdateInstallTest, AFolderThatHoldsAnotherProgramIsNeverReplaced) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, archive_, true, std::nullopt};
  });
  const struct {
    const char* name;
    std::function<void()> make;
    std::string error;
  } cases[] = {
      {"another program beside it",
       [&] {
         std::ofstream(program_folder_ / "vim") << "#!/bin/sh\n";
         fs::permissions(program_folder_ / "vim", fs::perms::owner_all);
       },
       fmt::format("Not updated: {} also holds what is not Ferrowhistle's (vim), and an update replaces the "
                   "whole folder.",
                   program_folder_.string())},
      {"no list of the program's own files", [&] { fs::remove(program_folder_ / "program-files.txt"); },
       fmt::format("Not updated: {} is not a folder of Ferrowhistle's own (it has no readable program-files.txt).",
                   program_folder_.string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto snapshot_before = snapshot(program_folder_);
    const auto installed = install(update_for(server, archive_));
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    EXPECT_EQ(snapshot(program_folder_), snapshot_before);
    EXPECT_TRUE(server.requests().empty()) << "nothing is downloaded for a folder that cannot be replaced";
    fs::remove(program_folder_ / "vim");
    write_list(program_folder_, {"ferrowhistle", "words.txt", "current-words"});
  }
  // The configuration files a distributor may put beside the program count as the program's.
  std::ofstream(program_folder_ / "update_source.json") << "{}";
  EXPECT_TRUE(install(update_for(server, archive_)));
}

// The new program must start where the old one stood; one that does not (here: it cannot run, or
// claims another version) is taken back, and the old one is in place again, whole.
TEST_F(UpdateInstallTest, ANewVersionThatDoesNotStartIsTakenBack) {
  const struct {
    const char* name;
    std::string program;
    std::string error;
  } cases[] = {
      {"cannot run", "#!/nonexistent/interpreter\n",
       "Version 0.2.0 did not start here; the installed version was put back."},
      {"fails at start", "#!/bin/sh\nexit 3\n",
       "Version 0.2.0 did not start here; the installed version was put back."},
      {"another version inside", "#!/bin/sh\necho 'Ferrowhistle 0.1.5'\n",
       "Version 0.2.0 did not start here; the installed version was put back."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path staging = root_ / "staging";
    fs::create_directories(staging);
    std::ofstream(staging / "ferrowhistle") << c.program;
    fs::permissions(staging / "ferrowhistle", fs::perms::owner_all);
    write_list(staging, {"ferrowhistle"});
    const fs::path out = root_ / "broken.tar.gz";
    ASSERT_EQ(
        std::system(fmt::format("tar -czf '{}' -C '{}' ferrowhistle program-files.txt", out.string(), staging.string())
                        .c_str()),
        0);
    const std::string broken = file_text(out);
    fs::remove_all(staging);
    fs::remove(out);
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
      return ScriptedResponse{200, {}, broken, true, std::nullopt};
    });
    auto settings = loopback();
    settings.start_deadline = std::chrono::seconds(20);
    const auto installed = install(update_for(server, broken), settings);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    expect_untouched();
  }
}

// A new version made of the real program's entry and a library that does not load here: its start
// check fails, so it is never confirmed and the old version is in place and starts. An install
// killed once the new version stood in the program's place leaves it to the next start, which the
// entry settles before it loads anything: the old version is put back, said, and started. A start
// while the install is at work leaves the exchange to the install.
TEST_F(UpdateInstallTest, ANewVersionWhoseLibraryDoesNotLoadIsPutBackAndTheOldOneStarts) {
  using Step = updates::ExchangeStep;
  const std::string version(core::program_version());
  running_ = "0.0.9";
  const std::string library = file_text(FW_PROGRAM_LIBRARY);
  const struct {
    const char* name;
    std::optional<std::string> library;  // none: no library at all
    bool starts;
  } cases[] = {
      {"whole", library, true},
      {"cut short", library.substr(0, 64 << 10), false},
      {"one byte", std::string(1, '\x7f'), false},
      {"missing", std::nullopt, false},
      {"needs a library this system lacks", file_text(FW_NEEDS_GONE_LIBRARY), false},
  };
  const std::string put_back = fmt::format(
      "Ferrowhistle {} had not confirmed that it starts on this computer; the version before it was put back and "
      "starts instead.",
      version);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made apart: nothing but the program's folder stands beside it.
    const ferrowhistle::test::TempFolder made;
    const fs::path staging = made.path() / "staging";
    fs::create_directories(staging);
    fs::copy_file(FW_PROGRAM_ENTRY, staging / "ferrowhistle");
    std::vector<std::string> files = {"ferrowhistle"};
    if (c.library) {
      std::ofstream(staging / "ferrowhistle-program.so", std::ios::binary) << *c.library;
      files.emplace_back("ferrowhistle-program.so");
    }
    write_list(staging, files);
    const fs::path out = made.path() / "new.tar.gz";
    ASSERT_EQ(std::system(fmt::format("tar -czf '{}' -C '{}' .", out.string(), staging.string()).c_str()), 0);
    const std::string archive = file_text(out);
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
      return ScriptedResponse{200, {}, archive, true, std::nullopt};
    });
    const auto installed = install(update_for(server, archive, version));
    if (c.starts) {
      ASSERT_TRUE(installed) << installed.error();
      EXPECT_EQ(snapshot(program_folder_), snapshot(staging));
      fs::remove_all(program_folder_);
      make_old_program();
      continue;
    }
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(),
              fmt::format("Version {} did not start here; the installed version was put back.", version));
    expect_untouched();

    // The install killed once the new version stands in the program's place; a start meanwhile
    // leaves it alone.
    const fs::path fresh = root_ / ".app-update-4242";
    fs::copy(staging, fresh, fs::copy_options::recursive);
    const fs::path meanwhile = root_ / "meanwhile.txt";
    const pid_t installer = ::fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
      const std::string start = fmt::format("'{}' 2> '{}'", program_.string(), meanwhile.string());
      (void)updates::exchange_program_folder(program_folder_, fresh, "ferrowhistle", version, 60s, [&](Step step) {
        if (step != Step::Exchanged) return;
        (void)!std::system(start.c_str());
        ::kill(::getpid(), SIGKILL);
      });
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(installer, &status, 0), installer);
    ASSERT_TRUE(WIFSIGNALED(status));
    // It failed as itself (a library cut short is a bus error as it loads).
    EXPECT_FALSE(fs::exists(root_ / "started-old")) << file_text(meanwhile);
    EXPECT_EQ(file_text(meanwhile).find("put back"), std::string::npos) << file_text(meanwhile);
    fs::remove(meanwhile);

    // The next start.
    const fs::path said = root_ / "said.txt";
    const int started = std::system(fmt::format("'{}' 2> '{}'", program_.string(), said.string()).c_str());
    EXPECT_EQ(started, 0) << file_text(said);
    EXPECT_EQ(file_text(said), put_back + "\n");
    EXPECT_TRUE(fs::exists(root_ / "started-old")) << "the old version started";
    EXPECT_EQ(snapshot(program_folder_), before_);
    fs::remove(said);
    fs::remove(root_ / "started-old");
    // The old version's own start removes what is left of the new one, and says why it is gone.
    const auto settled = updates::settle_unfinished_exchange(program_folder_);
    EXPECT_EQ(
        settled.said,
        fmt::format("Update: version {} had not confirmed its start; the version before it was put back", version));
    EXPECT_EQ(settled.notice, updates::put_back_notice(version));
    expect_untouched();
  }
}

// A pipe or a folder at the update record's place is no record: it is never waited on or read,
// nothing is put back, and a start says so and leaves it as it is.
TEST_F(UpdateInstallTest, APipeOrAFolderAtTheRecordsPlaceIsLeftAlone) {
  const fs::path place = updates::exchange_record_path(program_folder_);
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a folder");
    if (pipe) {
      ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
    } else {
      fs::create_directory(place);
    }
    EXPECT_FALSE(updates::read_exchange_record(program_folder_).has_value());
    EXPECT_EQ(updates::put_back_unconfirmed_version(program_folder_), std::nullopt);
    const auto settled = updates::settle_unfinished_exchange(program_folder_);
    EXPECT_FALSE(settled.put_back);
    EXPECT_EQ(settled.said, "Update: " + place.string() + " is not an update's record; it was left as it is");
    EXPECT_TRUE(fs::exists(fs::symlink_status(place))) << "left as it is";
    EXPECT_EQ(snapshot(program_folder_), before_);
    fs::remove(place);
  }
}

TEST_F(UpdateInstallTest, AnArchiveWithoutItsListIsNotInstalled) {
  const std::string unlisted = make_archive({}, "0.2.0", false);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, unlisted, true, std::nullopt};
  });
  const auto installed = install(update_for(server, unlisted));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The update does not list its own files in program-files.txt; nothing was installed.");
  expect_untouched();
}

// A killed install leaves its archive (up to its full size), its unpacked folder or the old
// program beside the program's folder; the next start removes them, and nothing else.
TEST_F(UpdateInstallTest, WhatAKilledInstallLeftIsRemovedAtStart) {
  std::ofstream(root_ / ".app-update-4242.tar.gz") << std::string(64 << 10, 'z');
  fs::create_directories(root_ / ".app-update-4242" / "half");
  fs::create_directories(root_ / ".app-update-77");
  std::ofstream(root_ / ".other-update-1.tar.gz") << "another program's";
  std::ofstream(root_ / "app-update-notes.txt") << "a person's";
  updater().remove_install_leftovers();
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
  std::ranges::sort(beside);
  EXPECT_EQ(beside, (std::vector<std::string>{".other-update-1.tar.gz", "app", "app-update-notes.txt"}));
  EXPECT_EQ(snapshot(program_folder_), before_);
}

}  // namespace
