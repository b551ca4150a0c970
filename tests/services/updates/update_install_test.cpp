// Installing an update for real: a program folder made here, an archive signed with a key pair
// made here, served by the loopback server. Every failure leaves the program folder byte for byte
// as it was, and nothing beside it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/process_relaunch.h"
#include "services/updates/feed_updater.h"
#include "services/updates/update_feed.h"
#include "support/eventually.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"

using namespace ferrowhistle;
using ferrowhistle::testing::LoopbackHttpServer;
using ferrowhistle::testing::RecordedRequest;
using ferrowhistle::testing::ScriptedResponse;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

void write_program(const fs::path& path, const std::string& says) {
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\necho " << says << " > \"$(dirname \"$0\")/../started-" << says
                                        << "\"\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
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

struct KeyPair {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

  static KeyPair make() {
    KeyPair pair;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &made) == 1) {
      pair.key.reset(made);
    }
    return pair;
  }
  updates::PublicKey public_key() const {
    updates::PublicKey raw{};
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
    return raw;
  }
  std::string sign(const std::string& bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    std::string text(88, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature, 64);
    return text;
  }
};

class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(keys_.key);
    fs::create_directories(program_folder_);
    write_program(program_, "old");
    std::ofstream(program_folder_ / "words.txt") << "old words\n";
    fs::create_symlink("words.txt", program_folder_ / "current-words");
    before_ = snapshot(program_folder_);
    archive_ = make_archive({});
  }

  // A gzip tar of a new program folder, with extra members written by Python's tarfile when given.
  std::string make_archive(const std::string& hostile_member) {
    const fs::path staging = root_ / "staging";
    fs::create_directories(staging);
    write_program(staging / "ferrowhistle", "new");
    std::ofstream(staging / "words.txt") << "new words\n";
    const fs::path out = root_ / "made.tar.gz";
    std::string command = fmt::format("tar -czf '{}' -C '{}' ferrowhistle words.txt", out.string(), staging.string());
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

  platform::AvailableUpdate update_for(const LoopbackHttpServer& server, const std::string& archive,
                                       const std::string& version = "0.2.0") {
    platform::AvailableUpdate update;
    update.version = version;
    update.url = server.url("/fw.tar.gz");
    update.size = archive.size();
    update.signature = keys_.sign(archive);
    return update;
  }

  updates::FeedUpdater updater(updates::UpdaterSettings settings = loopback()) {
    updates::UpdateSource source;
    source.feed = "https://releases.test/feed.json";
    source.public_key = keys_.public_key();
    return updates::FeedUpdater(source, "0.1.0", program_, settings);
  }

  static updates::UpdaterSettings loopback() { return updates::UpdaterSettings{}.allowing_loopback_http(); }

  void expect_untouched() {
    EXPECT_EQ(snapshot(program_folder_), before_);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"app"}) << "nothing is left beside the program";
  }

  ferrowhistle::test::TempFolder temp_;
  const fs::path root_ = temp_.path();
  const fs::path program_folder_ = root_ / "app";
  const fs::path program_ = program_folder_ / "ferrowhistle";
  KeyPair keys_ = KeyPair::make();
  std::map<std::string, std::string> before_;
  std::string archive_;
  std::string hostile_type_ = "m.type=tarfile.REGTYPE; m.size=1";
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

  // The restart starts the program at its installed path, which is now the new version.
  ASSERT_TRUE(platform::ProcSelfLauncher{}.relaunch(program_));
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return fs::exists(root_ / "started-new"); }));
  fs::remove(root_ / "started-new");
}

void never_answers(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  while (send("")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(UpdateInstallTest, EachFailureLeavesTheInstalledProgramAsItWas) {
  const KeyPair stranger = KeyPair::make();
  const std::string half = archive_.substr(0, archive_.size() / 2);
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
       [&](platform::AvailableUpdate& update) { update.signature = stranger.sign(archive_); },
       "The update's signature does not match; nothing was installed."},
      {"truncated",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, archive_.size() / 2};
       },
       nullptr, "The update download"},
      {"shorter than the feed says",
       [&] {
         return ScriptedResponse{200, {}, half, false, std::nullopt};
       },
       nullptr, fmt::format("The update download ended early ({} of {} bytes).", half.size(), archive_.size())},
      {"larger than the feed says",
       [&] {
         return ScriptedResponse{200, {}, archive_ + "tail", false, std::nullopt};
       },
       nullptr, fmt::format("The update archive is larger than the {} bytes the feed names.", archive_.size())},
      {"a downgrade",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, std::nullopt};
       },
       [](platform::AvailableUpdate& update) { update.version = "0.0.9"; },
       "Version 0.0.9 is not newer than the running 0.1.0."},
      {"the same version",
       [&] {
         return ScriptedResponse{200, {}, archive_, true, std::nullopt};
       },
       [](platform::AvailableUpdate& update) { update.version = "0.1.0"; },
       "Version 0.1.0 is not newer than the running 0.1.0."},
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
    auto installer = updater();
    const auto installed = installer.download_and_install(update, [](const platform::UpdateEvent&) {});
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
  write_program(fresh / "ferrowhistle", "new");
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

}  // namespace
