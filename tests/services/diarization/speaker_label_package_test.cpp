// Getting speaker labels ready in a scratch home: runtimes of this and other editions, archives on
// disk, a download from the loopback server, the status the pages see and the events they get.
#include "services/diarization/speaker_label_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "package_fixture.h"
#include "services/diarization/pyannote_engine.h"
#include "services/diarization/runner_copy.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/platform/memory_shell.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"

namespace ferrowhistle::diarization {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kOwnId = "com.ferrowhistle.insurance";

// One complete (20,000,000-byte) package archive for the whole suite; building it takes a moment.
struct BigArchive {
  // path is built from folder and must stay declared after it. The folder also keeps the archive
  // on disk for as long as the object lives.
  test::TempFolder folder;
  fs::path path = folder.path() / "pyannote-sidecar-v2.tgz";
  std::string digest;
};
// The static is initialised once, on first use, even when several threads ask for it. The object
// is held by a pointer that is not deleted, so the reference stays valid until the process ends.
const BigArchive& big_archive() {
  static BigArchive* archive = [] {
    auto* made = new BigArchive;
    testing::ArchiveShape shape;
    // The filler is 50,000 bytes short of the required size, which leaves room for the rest of the
    // tree. exact_size then fixes the file at the smallest length that still counts as complete,
    // so a test can make it incomplete by removing a single byte.
    shape.tree.filler_bytes = 19'950'000;
    shape.exact_size = kSpeakerLabelArchiveMinBytes;
    made->digest = testing::make_package_archive(made->path, shape);
    return made;
  }();
  return *archive;
}

testing::ScriptedResponse status_only(int status) {
  testing::ScriptedResponse response;
  response.status = status;
  return response;
}

// The mask removes the file type and keeps the permission bits. If stat fails, the zeroed struct
// gives 0, which matches neither mode the tests expect.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Each test has its own shared data folder, with one subfolder for each edition, and runs the real
// preparation against it. By default no download server is set, so a test that should download
// must start one and set its address. Results are read from three places: the engine slot, the
// events collected by shell_ and the captured log.
class SpeakerLabelPackageTest : public ::testing::Test {
 protected:
  SpeakerLabelPackageTest() {
    setup_.locations = {shared_ / kOwnId, shared_, std::string(kOwnId)};
    setup_.device = "cpu";
    // The expected digest is that of the big archive, so a runtime or archive is accepted only if
    // it is recorded with, or hashes to, this value.
    setup_.download.sources.sha256[std::string(kPackageArchiveName)] = big_archive().digest;
    setup_.download.http.allow_loopback_http = true;
    // Any pause the download asks for returns at once, so the failure tests do not wait.
    setup_.download.sleep = [](std::chrono::seconds) {};
  }

  fs::path own_data() const { return shared_ / kOwnId; }
  fs::path own_archive() const { return own_data() / "models" / "pyannote-sidecar" / kPackageArchiveName; }
  fs::path data_of(std::string_view id) const { return shared_ / id; }

  // A verified runtime, as an install leaves it.
  void install_runtime(const fs::path& folder) {
    // A small archive is unpacked and checked against its own digest, which is quicker than
    // installing the big one.
    const fs::path archive = temp_.path() / "small.tgz";
    const std::string digest = testing::make_package_archive(archive);
    ASSERT_TRUE(install_speaker_label_package(archive, folder, digest));
    // The install is then recorded under the digest the setup expects. With the small archive's
    // digest in the marker, the runtime would be passed over as unverified.
    std::ofstream(folder / kInstallMarkerName) << big_archive().digest << "\n";
  }

  // Uses the same engine slot, setup and preparation state on every call, so a second call sees
  // what the first one left behind. One test also calls it from several threads at once.
  std::expected<void, std::string> prepare() {
    return prepare_speaker_labels(shell_, state_->diarization_engine, state_->diarization_engine_present, setup_, prep_,
                                  temp_audio_);
  }

  // Gives null both for an empty slot and for an engine of another type.
  std::shared_ptr<PyannoteDiarizationEngine> engine_in_slot() {
    return std::dynamic_pointer_cast<PyannoteDiarizationEngine>(state_->diarization_engine->get());
  }

  // Keeps the order in which the events were sent, so tests can check them by position.
  std::vector<nlohmann::json> payloads() {
    std::vector<nlohmann::json> out;
    for (const auto& event : shell_.events()) {
      if (event.name == "model-download-progress") out.push_back(event.payload);
    }
    return out;
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& payload : payloads()) out.push_back(payload["status"].get<std::string>());
    return out;
  }
  // True once an event has reported a download as done or failed. contains comes first because the
  // payload is const here, and a missing key must not be read through the const operator[].
  bool sent_outcome() {
    for (const auto& payload : payloads()) {
      if (payload.contains("state") && (payload["state"] == "done" || payload["state"] == "failed")) return true;
    }
    return false;
  }

  test::TempFolder temp_;
  // Only the path is set here. The folder does not exist until a test or the preparation creates
  // it, which EngineAlreadyInTheSlot uses to show that nothing was written.
  const fs::path shared_ = temp_.path() / "share";
  std::unique_ptr<AppState> state_ = AppState::create();
  platform::MemoryShell shell_;
  SpeakerLabelSetup setup_;
  SpeakerLabelPrepState prep_;
  TempAudioFolder temp_audio_;
  testing::LogCapture logs_;
};

// Whatever engine is in the slot is accepted, even a stub of another type. The preparation then
// only announces that labels are ready and leaves the disk alone.
TEST_F(SpeakerLabelPackageTest, EngineAlreadyInTheSlot) {
  state_->diarization_engine->set(std::make_shared<testing::StubSpeechEngine>());
  ASSERT_TRUE(prepare());
  EXPECT_EQ(statuses(), std::vector<std::string>{"Speaker labels ready"});
  EXPECT_FALSE(fs::exists(shared_));
  EXPECT_FALSE(prep_.preparing);
}

TEST_F(SpeakerLabelPackageTest, OwnRuntimeGivesAnEngineWithTheRunnerCopy) {
  install_runtime(own_data() / "sidecars" / "pyannote");
  ASSERT_TRUE(prepare());
  const auto engine = engine_in_slot();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(state_->diarization_engine_present->load());
  // The interpreter comes from the installed package, but the server script is the program's own
  // copy, kept in a separate folder beside it.
  EXPECT_EQ(engine->python_path(), own_data() / "sidecars/pyannote/.venv-pyannote4/bin/python");
  EXPECT_EQ(engine->device(), "cpu");
  const fs::path copy = own_data() / "sidecars" / "pyannote-runner" / "ferrowhistle_pyannote_runner.py";
  EXPECT_EQ(engine->server_runner_script(), copy);
  EXPECT_EQ(testing::file_bytes(copy), carried_runner_script());
  // The copy is readable and writable by its owner only, and so is its folder.
  EXPECT_EQ(mode_of(copy), 0600u);
  EXPECT_EQ(mode_of(copy.parent_path()), 0700u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"Preparing speaker labels...", "Speaker labels ready"}));
  // An outcome event belongs to a download, and here none took place.
  EXPECT_FALSE(sent_outcome());
  EXPECT_TRUE(logs_.contains(spdlog::level::info,
                             "Diarization engine initialized successfully with downloaded Pyannote sidecar"));

  // Later preparations find the engine.
  ASSERT_TRUE(prepare());
  EXPECT_EQ(engine_in_slot(), engine);
}

TEST_F(SpeakerLabelPackageTest, AnotherEditionsRuntimeIsUsedInPlace) {
  const fs::path legal = data_of("com.ferrowhistle.legal") / "sidecars" / "pyannote";
  install_runtime(legal);
  ASSERT_TRUE(prepare());
  ASSERT_NE(engine_in_slot(), nullptr);
  // The package script is taken from the other edition's folder, and the next check shows that no
  // runtime was copied into this edition's own data.
  EXPECT_EQ(engine_in_slot()->runner_script(), legal / "scripts" / "try_pyannote_diarization.py");
  EXPECT_FALSE(fs::exists(own_data() / "sidecars" / "pyannote"));
  EXPECT_TRUE(logs_.contains(spdlog::level::info, "Reusing Pyannote speaker labeling sidecar from " + legal.string()));
}

TEST_F(SpeakerLabelPackageTest, UnverifiedRuntimeIsNeverRun) {
  // Files in place but no record of a verified install (or of another digest): not a runtime.
  testing::make_runtime_tree(own_data() / "sidecars" / "pyannote");
  // The second candidate has a marker, but with a digest other than the expected one. The first,
  // above, has no marker at all. Both must be refused, by the status as well as by the
  // preparation.
  testing::make_runtime_tree(data_of("com.ferrowhistle.finance") / "sidecars" / "pyannote");
  std::ofstream(data_of("com.ferrowhistle.finance") / "sidecars/pyannote" / kInstallMarkerName) << std::string(64, 'f');
  EXPECT_EQ(speaker_label_status(state_->diarization_engine_present, setup_, prep_), "not_ready");
  const auto result = prepare();  // no download server configured
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kNotInThisBuildSentence);
  EXPECT_FALSE(sent_outcome()) << "nothing was downloaded, so no download outcome";
  EXPECT_EQ(engine_in_slot(), nullptr);
}

TEST_F(SpeakerLabelPackageTest, CompleteOwnArchiveIsInstalledWithoutDownload) {
  fs::create_directories(own_archive().parent_path());
  fs::copy_file(big_archive().path, own_archive());
  ASSERT_EQ(fs::file_size(own_archive()), 20'000'000u);
  ASSERT_TRUE(prepare());
  ASSERT_NE(engine_in_slot(), nullptr);
  // The full install writes the marker itself, with the digest of the archive it was made from.
  EXPECT_TRUE(sidecar_runtime_exists(own_data() / "sidecars" / "pyannote", big_archive().digest));
  // The archive stays on disk after it has been installed.
  EXPECT_TRUE(fs::exists(own_archive()));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"Preparing speaker labels...",
                                                  "Installing speaker labeling package...", "Speaker labels ready"}));
  // The second event is the start of the install. The archive is already complete, so both byte
  // counts are its full size.
  const auto installing = payloads()[1];
  EXPECT_EQ(installing["downloaded_bytes"], 20'000'000);
  EXPECT_EQ(installing["total_bytes"], 20'000'000);
  EXPECT_FALSE(sent_outcome());
}

TEST_F(SpeakerLabelPackageTest, IncompleteArchiveIsDownloadedAgain) {
  // One byte short of complete, as an interrupted download leaves it.
  fs::create_directories(own_archive().parent_path());
  fs::copy_file(big_archive().path, own_archive());
  fs::resize_file(own_archive(), 19'999'999);
  // The handler captures body by reference, so it must be declared before the server and outlive
  // it.
  const std::string body = testing::file_bytes(big_archive().path);
  testing::LoopbackHttpServer server([&](const testing::RecordedRequest& request, std::size_t) {
    if (request.path != "/models/pyannote-sidecar-v2.tgz") return status_only(404);
    testing::ScriptedResponse response;
    response.body = body;
    return response;
  });
  // The base address only. The archive is requested below it as /models/pyannote-sidecar-v2.tgz,
  // and any other path gets a 404 from the handler.
  setup_.download.sources.download_server = server.url("");

  ASSERT_TRUE(prepare());
  ASSERT_NE(engine_in_slot(), nullptr);
  EXPECT_EQ(testing::file_sha256(own_archive()), big_archive().digest);
  // One request is enough: the whole file arrives in a single answer, with no retry.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].header("range"));  // the short file was deleted, not resumed

  const auto all = payloads();
  const auto names = statuses();
  // Five events are fixed: preparing, downloading, installing, ready and the final outcome. The
  // sixth proves that the download routine sent at least one of its own in between.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names[0], "Preparing speaker labels...");
  EXPECT_EQ(names[1], "Downloading speaker labeling package...");
  EXPECT_EQ(all[1]["step_current"], 1);
  EXPECT_EQ(all[1]["step_total"], 1);
  EXPECT_EQ(names[names.size() - 3], "Installing speaker labeling package...");
  EXPECT_EQ(names[names.size() - 2], "Speaker labels ready");
  // The outcome is the very last event, sent after the install and the ready message. It closes
  // the download for the pages, so the whole object is compared.
  EXPECT_EQ(all.back(), nlohmann::json::parse(R"({"progress": 1.0, "downloaded_bytes": 0, "total_bytes": null,
      "status": "speaker labels ready", "kind": "speaker-labels", "label": "speaker labels", "background": true,
      "state": "done"})"));
  // The download routine's own events carry the package's context; the preparation's do not.
  for (std::size_t i = 2; i + 3 < all.size(); ++i) {
    // The loop covers what lies between the first two and the last three events: with six events,
    // only index 2. Writing i + 3 < size avoids subtracting from an unsigned size.
    EXPECT_EQ(all[i]["kind"], "speaker-labels") << all[i].dump();
    EXPECT_EQ(all[i]["background"], true);
  }
  // The preparation's own first event has no kind and is marked as not in the background, unlike
  // those of the download routine.
  EXPECT_FALSE(all[0].contains("kind"));
  EXPECT_EQ(all[0]["background"], false);
}

TEST_F(SpeakerLabelPackageTest, AnotherEditionsArchiveIsCopiedAndInstalled) {
  const fs::path finance = data_of("com.ferrowhistle.finance") / "models" / "pyannote-sidecar" / kPackageArchiveName;
  fs::create_directories(finance.parent_path());
  fs::copy_file(big_archive().path, finance);
  ASSERT_TRUE(prepare());
  ASSERT_NE(engine_in_slot(), nullptr);
  // The archive is first copied to this edition's own place and installed from there. The other
  // edition's file is left as it was.
  EXPECT_EQ(fs::file_size(own_archive()), 20'000'000u);
  EXPECT_TRUE(fs::exists(finance));
  EXPECT_FALSE(sent_outcome());
  EXPECT_TRUE(logs_.contains(spdlog::level::info, "Reused Pyannote speaker labeling archive from " + finance.string()));
}

TEST_F(SpeakerLabelPackageTest, ReusedArchiveWithTheWrongDigestIsDeleted) {
  const fs::path legal = data_of("com.ferrowhistle.legal") / "models" / "pyannote-sidecar" / kPackageArchiveName;
  fs::create_directories(legal.parent_path());
  fs::copy_file(big_archive().path, legal);
  // Now the archive is complete in size but does not match the expected digest, so only the
  // integrity check can reject it.
  setup_.download.sources.sha256[std::string(kPackageArchiveName)] = std::string(64, '0');
  const auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kDownloadSentence);
  // Only the copy is deleted. The other edition's file is not this edition's to remove.
  EXPECT_FALSE(fs::exists(own_archive()));
  EXPECT_TRUE(fs::exists(legal));
  EXPECT_EQ(engine_in_slot(), nullptr);
  // The log names the digest that was found, while the user gets only the general download
  // sentence.
  EXPECT_EQ(logs_.count_containing("Pyannote sidecar archive could not be prepared: Speaker labeling download failed "
                                   "its integrity check (sha256 " +
                                   big_archive().digest + ")"),
            1u);
}

TEST_F(SpeakerLabelPackageTest, FailedDownloadSendsTheFailedOutcome) {
  // Every request fails, so the download cannot succeed however often it is tried.
  testing::LoopbackHttpServer server([](const testing::RecordedRequest&, std::size_t) { return status_only(500); });
  setup_.download.sources.download_server = server.url("");
  const auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kDownloadSentence);
  const auto last = payloads().back();
  // The failure reaches the pages as an event with its own wording, while the caller gets
  // kDownloadSentence as the returned error.
  EXPECT_EQ(last["state"], "failed");
  EXPECT_EQ(last["status"], "Could not download the speaker labels");
  EXPECT_EQ(last["error"], "The download did not finish. Check the internet connection and try again.");
  EXPECT_TRUE(
      logs_.contains(spdlog::level::warn, "Download of the speaker labels failed: " + std::string(kDownloadSentence)));
  // The flag is down again once the preparation has returned, even after a failure.
  EXPECT_FALSE(prep_.download_started);
}

// What the user is told follows the step that failed: a full disk is named with the space it
// needs, and a folder that cannot be made is no matter for the connection.
TEST_F(SpeakerLabelPackageTest, TheFailedStepDecidesTheSentence) {
  const std::string body = testing::file_bytes(big_archive().path);
  testing::LoopbackHttpServer server([&](const testing::RecordedRequest&, std::size_t) {
    testing::ScriptedResponse response;
    response.body = body;
    return response;
  });
  setup_.download.sources.download_server = server.url("");
  // Reports 1,000 free bytes where the archive alone needs 20,000,000, so the download is refused
  // for lack of space.
  setup_.download.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1'000); };
  auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("There is not enough disk space to download pyannote-sidecar-v2.tgz"))
      << result.error();
  EXPECT_EQ(payloads().back()["state"], "failed");
  // For a full disk the event repeats the returned sentence word for word, so the pages can show
  // how much space is needed.
  EXPECT_EQ(payloads().back()["error"], result.error());

  // The download's folder is a file.
  fs::remove_all(own_data() / "models");
  fs::create_directories(own_data());
  std::ofstream(own_data() / "models") << "not a folder";
  result = prepare();
  ASSERT_FALSE(result);
  // free_space still reports 1,000 bytes, so this sentence also shows that the folder is created
  // before the space is checked.
  EXPECT_EQ(result.error(), kSetUpSentence);
  EXPECT_EQ(logs_.count_containing("Failed to create Pyannote download directory"), 1u);
}

TEST_F(SpeakerLabelPackageTest, UnknownHomeGivesTheSetUpSentence) {
  // Empty locations stand for a home folder that could not be found. The lists of other editions
  // must then be empty too, rather than hold paths built on nothing.
  setup_.locations = {};
  const auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kSetUpSentence);
  EXPECT_TRUE(setup_.locations.other_edition_sidecar_dirs().empty());
  EXPECT_TRUE(setup_.locations.other_edition_sidecar_archives().empty());
  EXPECT_TRUE(
      logs_.contains(spdlog::level::warn,
                     "Pyannote sidecar archive could not be prepared: Failed to get app data dir: no home folder"));
}

TEST_F(SpeakerLabelPackageTest, StatusStrings) {
  EXPECT_EQ(speaker_label_status(state_->diarization_engine_present, setup_, prep_), "not_ready");
  fs::create_directories(own_archive().parent_path());
  fs::copy_file(big_archive().path, own_archive());
  EXPECT_EQ(speaker_label_status(state_->diarization_engine_present, setup_, prep_),
            "not_ready");  // an archive alone is not enough
  // The flag alone turns the status to downloading, whether or not any bytes are being fetched.
  prep_.preparing = true;
  EXPECT_EQ(speaker_label_status(state_->diarization_engine_present, setup_, prep_), "downloading");
  prep_.preparing = false;
  install_runtime(own_data() / "sidecars" / "pyannote");
  // Ready needs only a verified runtime on disk. No engine has been made yet in this test.
  EXPECT_EQ(speaker_label_status(state_->diarization_engine_present, setup_, prep_), "ready");
}

TEST_F(SpeakerLabelPackageTest, StatusDoesNotWaitForARunningLabelling) {
  install_runtime(own_data() / "sidecars" / "pyannote");
  ASSERT_TRUE(prepare());
  // A labelling holds the engine slot for its whole run.
  auto held = state_->diarization_engine->lock();
  // The status is asked from another thread, so that a call stuck on the held slot would show up
  // as a timeout. It is given the separate presence flag and not the slot. launch::async is needed
  // because a deferred call would not start during wait_for.
  auto status = std::async(std::launch::async,
                           [&] { return speaker_label_status(state_->diarization_engine_present, setup_, prep_); });
  ASSERT_EQ(status.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(status.get(), "ready");
}

TEST_F(SpeakerLabelPackageTest, PreparationsRunOneAtATime) {
  install_runtime(own_data() / "sidecars" / "pyannote");
  std::vector<std::future<std::expected<void, std::string>>> runs;
  // launch::async gives each call its own thread, so the four really compete for the preparation.
  for (int i = 0; i < 4; ++i) runs.push_back(std::async(std::launch::async, [&] { return prepare(); }));
  for (auto& run : runs) EXPECT_TRUE(run.get());
  // All four succeed, but only one of them builds the engine. The others find it in the slot when
  // their turn comes.
  EXPECT_EQ(logs_.count_containing("Initializing diarization engine (first use)"), 1u);
}

TEST_F(SpeakerLabelPackageTest, RunnerCopyIsRewrittenOnlyWhenItDiffers) {
  const fs::path folder = own_data() / "sidecars" / "pyannote-runner";
  const auto first = write_runner_copy(folder);
  ASSERT_TRUE(first) << first.error();
  // The inode number tells a replaced file from one that was left alone or written in place, which
  // the contents could not show.
  const auto inode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode(*first);
  ASSERT_TRUE(write_runner_copy(folder));
  EXPECT_EQ(inode(*first), before);  // same bytes: left alone

  // Appending changes the bytes but keeps the inode, so a new number afterwards can only come from
  // the rewrite.
  std::ofstream(*first, std::ios::app) << "# changed\n";
  ASSERT_TRUE(write_runner_copy(folder));
  // The changed copy is replaced by a new file and not overwritten in place.
  EXPECT_NE(inode(*first), before);
  EXPECT_EQ(testing::file_bytes(*first), carried_runner_script());
  EXPECT_EQ(mode_of(*first), 0600u);
  // Counts the entries of the folder: the script is alone in it, so the rewrite leaves no
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SpeakerLabelPackageTest, RunnerFolderProblemKeepsThePackageScript) {
  fs::create_directories(own_data() / "sidecars");
  std::ofstream(own_data() / "sidecars" / "pyannote-runner") << "a file where the folder belongs";
  // The paths are only values held by the engine, as nothing is started in this test.
  PyannoteDiarizationEngine engine("/usr/bin/python3", "/x/scripts/run.py", "cpu");
  write_pyannote_runner(setup_.locations, engine);
  // The problem is only logged. The engine is left without a server script, which means it keeps
  // using the script from the package.
  EXPECT_FALSE(engine.server_runner_script());
  EXPECT_EQ(logs_.count_containing(
                "Speaker label runner unavailable, using the package script: Failed to prepare speaker label runner "
                "directory: "),
            1u);

  PyannoteDiarizationEngine homeless("/usr/bin/python3", "/x/scripts/run.py", "cpu");
  write_pyannote_runner({}, homeless);
  EXPECT_FALSE(homeless.server_runner_script());
  EXPECT_TRUE(logs_.contains(spdlog::level::warn, "Speaker label runner skipped, no app data dir: no home folder"));
}

TEST(SpeakerLabelDevice, FromTheVariable) {
  // An unset variable gives the default. Any other readable value is passed on exactly as written,
  // including an empty one and one with spaces around it.
  EXPECT_EQ(speaker_label_device(nullptr), "cpu");
  EXPECT_EQ(speaker_label_device("cuda"), "cuda");
  EXPECT_EQ(speaker_label_device(""), "");
  EXPECT_EQ(speaker_label_device(" cpu "), " cpu ");
  // The byte 0xff cannot occur in valid UTF-8, and such a value falls back to the default.
  EXPECT_EQ(speaker_label_device("\xff"), "cpu");
}

TEST(SpeakerLabelLocations, OtherEditionsInTableOrderWithoutOwn) {
  // The lists are built from these values alone, so the paths need not exist on disk.
  const SpeakerLabelLocations locations{"/h/share/com.ferrowhistle.insurance", "/h/share",
                                        "com.ferrowhistle.insurance"};
  const auto folders = locations.other_edition_sidecar_dirs();
  // The table's entry for this edition is left out and the order of the others is kept, so the
  // order in which they are tried is fixed: desktop comes first, finance second and legal last.
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], "/h/share/com.ferrowhistle.desktop/sidecars/pyannote");
  EXPECT_EQ(folders[3], "/h/share/com.ferrowhistle.legal/sidecars/pyannote");
  const auto archives = locations.other_edition_sidecar_archives();
  ASSERT_EQ(archives.size(), 4u);
  EXPECT_EQ(archives[1], "/h/share/com.ferrowhistle.finance/models/pyannote-sidecar/pyannote-sidecar-v2.tgz");
}

}  // namespace
}  // namespace ferrowhistle::diarization
