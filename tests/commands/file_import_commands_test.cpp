// Transcribing audio files as the page does it, end to end: files made with espeak-ng and sox,
// the real decoders, a real database file and the real whisper.cpp with the generated tiny model.
// A blocking engine stands in where a test must hold recognition still to cancel at each point
// the import honours; a scripted speaker-label worker stands in for the speaker-label runtime.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/diarization/pyannote_engine.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/cancel_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/storage/open_database.h"
#include "services/whisper/whisper_engine.h"
#include "stand_in_package.h"
#include "support/declared_answers.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_shell.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"
#include "tools/run_quietly.h"

namespace ferrowhistle::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;

constexpr std::string_view kCancelled = "Import cancelled.";

// Recognition that waits inside the engine until the test lets it go; it then honours an import
// cancel as the real engine does before a chunk, or ignores it, as the test asks.
class BlockingEngine final : public ferrowhistle::testing::StubSpeechEngine {
 public:
  // Atomic because the test sets it while recognition may already be running on another thread. It
  // is read after the release, so a change made during the wait still counts.
  std::atomic<bool> honour_cancel{true};
  // Mutable because recognition is a const call; the same goes for the mutex, the condition
  // variable and the counter below.
  mutable std::atomic<const engine::CancelState*> saw_import{nullptr};

  // Returns once any recognition has begun; the count never goes back, so a second call returns at
  // once. The assertion leaves only this helper on a timeout, and the test itself goes on.
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 30s, [&] { return entered_ > 0; }));
  }
  int entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  // Opens the engine for good: recognitions that start later pass without waiting. Tests that need
  // no pause can therefore release before they import.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  engine::EngineResult<std::string> transcribe_with_progress(engine::Samples,
                                                             const engine::ProgressReporter& report) const override {
    // Records which import this thread is working for, so that a test can check it against the
    // cancel state of its own areas.
    saw_import = engine::file_import_of_this_thread();
    {
      // The inner block gives up the mutex before the cancel check and the report, so entered and
      // release stay usable during both. The wait itself has no time limit: a test that never
      // releases would hang here.
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    // Asked only after the release, so a cancel sent while the engine was held is seen. With
    // honour_cancel off the engine answers normally and leaves the cancel for the import to find.
    if (honour_cancel && engine::file_import_cancelled_on_this_thread()) {
      return std::unexpected(std::string(kCancelled));
    }
    report(1.0F, "Processing chunk 1/1...");
    return "the adjuster inspected the roof";
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int entered_ = 0;
  bool released_ = false;
};

// Runs the import command against real services, with a memory shell and clipboard in place of the
// desktop. start hands back a future so that a test can act while the command runs; call waits for
// the answer.
class FileImportCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The derived suite inherits this function and runs it again, and the static whisper_ is
    // shared between them. The GPU is switched off only around the load, so the variable does not
    // stay set for the tests.
    if (whisper_) return;  // one load serves both suites
    ::setenv(whisper::kDisableGpuVariable, "1", 1);
    auto loaded = whisper::load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
    ::unsetenv(whisper::kDisableGpuVariable);
    // A failed load is not reported here; whisper_ stays empty and the assertion in SetUp fails
    // each test.
    if (loaded) {
      (*loaded)->set_processor_count(2);
      whisper_ = std::shared_ptr<whisper::WhisperEngine>(std::move(*loaded));
    }
  }

  // The members, state_ among them, are built before this body runs, so the variable counts for
  // what reads it from here on.
  FileImportCommandsTest() { ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1); }
  // The order matters: the database has to be open before the dictionary can be seeded into it. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(whisper_) << "the tiny model did not load";
    *state_->engine->lock() = whisper_;
    ASSERT_TRUE(areas_.library().ensure(temp_.path() / "db"));
    // Seeded as the preload at launch does: its first seeding takes over half a minute under a
    // sanitizer on a busy machine, and no wait below is meant to hold it.
    ASSERT_TRUE(dictionary::ensure_edition_dictionary(state_->db, std::nullopt, "test set-up"));
  }
  // The runtime is stopped before any member goes. areas_, desktop_ and the dispatcher are
  // declared after it and would otherwise be destroyed while a task could still be using them.
  ~FileImportCommandsTest() override {
    runtime_.stop();
    ::unsetenv("XDG_DATA_HOME");
  }

  std::future<CommandAnswer> start(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return ferrowhistle::testing::answer_of(dispatcher_, command, std::move(args));
  }
  CommandAnswer call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return start(std::move(command), std::move(args)).get();
  }
  // Adds the path to whatever other arguments the test passes, and does not wait, so a cancel can
  // be sent while the file is in work.
  std::future<CommandAnswer> import(const fs::path& file, nlohmann::json more = nlohmann::json::object()) {
    more["filePath"] = file.string();
    return start("transcribe_file", std::move(more));
  }

  // `text` spoken by espeak-ng (in `voice`) and written by sox as a WAV of `rate`.
  fs::path spoken_file(std::string_view name, std::string_view text, std::string_view voice = "en-us",
                       int rate = 22050) {
    // Two steps because espeak-ng chooses its own format; sox then makes it mono, 16 bit and the
    // wanted rate. TwoVoiceImportTest works out lengths from that format.
    const fs::path raw = temp_.path() / (std::string(name) + ".espeak.wav");
    const fs::path out = temp_.path() / name;
    if (!test::run_quietly({"espeak-ng", "-v", std::string(voice), "-w", raw.string(), std::string(text)}) ||
        !test::run_quietly({"sox", raw.string(), "-r", std::to_string(rate), "-c", "1", "-b", "16", out.string()})) {
      // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
      // and the path is returned anyway; the import that follows will fail as well.
      ADD_FAILURE() << "espeak-ng or sox failed";
    }
    return out;
  }
  // A second of a tone at 16 kHz, for the tests that never reach the real engine.
  fs::path tone_file() {
    // Made once in each test's folder; later calls in the same test return the same file without
    // running sox again.
    const fs::path out = temp_.path() / "tone.wav";
    if (!fs::exists(out)) {
      EXPECT_TRUE(test::run_quietly(
          {"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", out.string(), "synth", "1", "sine", "440"}));
    }
    return out;
  }

  // Answers -1 when there is no database or the query fails, so a broken query can never pass for
  // an expected 0. It takes the database lock, so do not call it while the test itself holds that
  // lock.
  std::int64_t count(std::string_view sql) {
    auto db = state_->db->lock();
    if (!*db) return -1;
    return database::query_int64(**db, sql).value_or(-1);
  }
  // Copies of the progress events in the order they were sent, since the shell's last
  // clear_records. Other events the shell recorded are passed over.
  std::vector<nlohmann::ordered_json> progress_events() {
    std::vector<nlohmann::ordered_json> found;
    for (auto& event : shell_.events()) {
      if (event.name == "transcription-progress") found.push_back(event.payload);
    }
    return found;
  }
  // Waits until a progress event with this value has been sent.
  void wait_for_progress(float value) {
    // At most 3000 pauses of 10 ms, about 30 seconds. The value is compared exactly, so it must be
    // the very float that is sent, and an event that has already gone by still counts.
    for (int i = 0; i < 3000; ++i) {
      for (const auto& event : progress_events()) {
        if (event["progress"].get<float>() == value) return;
      }
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "no progress " << value;
  }
  // The second check turns a wait that ran out into a failure that shows the state actually found.
  void wait_for_state(engine::FileImportState wanted) {
    ferrowhistle::testing::eventually([&] { return areas_.cancels().file_import_state() == wanted; });
    ASSERT_EQ(areas_.cancels().file_import_state(), wanted);
  }
  // Replaces the real engine in the state. The test keeps its own pointer, so it can still ask the
  // engine what happened after the import is over.
  std::shared_ptr<BlockingEngine> use_blocking_engine() {
    auto blocking = std::make_shared<BlockingEngine>();
    *state_->engine->lock() = blocking;
    return blocking;
  }

  static inline std::shared_ptr<whisper::WhisperEngine> whisper_;

  // The order of these members is the order of their dependence: the desktop refers to the shell
  // and the clipboard, the areas to state, desktop and runtime, and the dispatcher to the areas.
  // They are destroyed in reverse, so the folder goes last.
  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  TaskRuntime runtime_{2, 3};
  platform::MemoryShell shell_;
  platform::MemoryClipboard clipboard_;
  platform::Desktop desktop_{shell_, {.clipboard = &clipboard_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  Dispatcher dispatcher_{CommandContext{*state_, areas_, runtime_}, build_command_registry()};
};

TEST_F(FileImportCommandsTest, ASpokenFileIsRecognisedSavedAuditedAndReported) {
  LogCapture log;
  const fs::path file = spoken_file("claim call.wav", "The adjuster inspected the roof on Tuesday.");
  const CommandAnswer answer = import(file, {{"autoPunctuate", true}}).get();
  ASSERT_TRUE(answer.ok) << answer.body;

  const auto result = nlohmann::json::parse(answer.body);
  // The source is the word file and the bare file name; the folder is not part of it, and the
  // blank in the name is kept.
  EXPECT_EQ(result["source"], "file:claim call.wav");
  EXPECT_EQ(result["id"].get<std::string>().size(), 36u);
  EXPECT_GT(result["audio_length_secs"].get<double>(), 1.0);
  // These members are left out when they do not apply, rather than sent as null or empty.
  EXPECT_FALSE(result.contains("speaker_segments"));
  EXPECT_FALSE(result.contains("speaker_label_warning"));
  EXPECT_FALSE(result.contains("streamed_text"));
  const std::string id = result["id"];
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE id = '" + id +
                  "' AND source = 'file:claim call.wav' AND target_app = 'Ferrowhistle'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'file_import' AND audio_source = "
                  "'file:claim call.wav'"),
            1);
  // The import must be over in the books as well, not just answered.
  EXPECT_EQ(areas_.cancels().file_import_state(), engine::FileImportState::Idle);
  EXPECT_EQ(log.count_containing("Transcribing file ("), 1u);
  EXPECT_EQ(log.count_containing("Loaded "), 1u);

  // The stages in order, the engine's reports within 0.5..0.85 between them, and the end.
  const auto events = progress_events();
  // Three opening stages and two closing ones are the least there can be; what lies between comes
  // from the engine.
  ASSERT_GE(events.size(), 5u);
  const std::vector<std::pair<float, std::string>> head = {
      {0.1F, "Loading file..."}, {0.3F, "Processing audio..."}, {0.5F, "Transcribing..."}};
  for (std::size_t i = 0; i < head.size(); ++i) {
    EXPECT_FLOAT_EQ(events[i]["progress"].get<float>(), head[i].first);
    EXPECT_EQ(events[i]["partial_text"], head[i].second);
  }
  // Written as i + 2 < size because a subtraction on an unsigned size could wrap round. It leaves
  // out the last two events, which are checked by themselves below.
  for (std::size_t i = head.size(); i + 2 < events.size(); ++i) {
    EXPECT_GE(events[i]["progress"].get<float>(), 0.5F);
    EXPECT_LE(events[i]["progress"].get<float>(), 0.85F);
  }
  EXPECT_FLOAT_EQ(events[events.size() - 2]["progress"].get<float>(), 0.88F);
  EXPECT_EQ(events[events.size() - 2]["partial_text"], "Cleaning transcript...");
  EXPECT_FLOAT_EQ(events.back()["progress"].get<float>(), 1.0F);
  // The last event carries a null text, which sets the end apart from the named stages.
  EXPECT_TRUE(events.back()["partial_text"].is_null());
}

TEST_F(FileImportCommandsTest, AShortcutInTheTranscriptInsertsWhatIsOnTheClipboard) {
  ASSERT_TRUE(call("add_expander_snippet", {{"trigger", "roof"},
                                            {"expansion", "roof (ref %clipboard%)"},
                                            {"category", "general"},
                                            {"caseSensitive", true}})
                  .ok);
  clipboard_.copy_text("CLM-4471");
  // Released in advance, so the engine answers its fixed sentence at once and the result does not
  // depend on real recognition.
  use_blocking_engine()->release();
  const CommandAnswer answer = import(tone_file(), {{"autoPunctuate", true}}).get();
  ASSERT_TRUE(answer.ok) << answer.body;
  // The engine's sentence ends in "roof". The shortcut replaces that word and the clipboard text
  // fills the placeholder, while the clean-up gives the sentence its capital.
  EXPECT_EQ(nlohmann::json::parse(answer.body)["text"], "The adjuster inspected the roof (ref CLM-4471)");
  // One placeholder, one look at the clipboard.
  EXPECT_EQ(clipboard_.reads(), 1);
}

TEST_F(FileImportCommandsTest, AutoSaveOffSavesNothingButStillAudits) {
  const CommandAnswer answer = import(tone_file(), {{"autoSave", false}}).get();
  ASSERT_TRUE(answer.ok) << answer.body;
  // The transcript leaves no row, but the audit entry is written all the same: the audit records
  // the import and not the saving.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'file_import'"), 1);
}

TEST_F(FileImportCommandsTest, FilesWithoutSoundOrWithAbsurdHeadersAreRefusedAndNothingIsSavedOrAudited) {
  const fs::path header_only = temp_.path() / "header only.wav";
  {
    // A valid 16-bit mono header whose data chunk is empty.
    const unsigned char wav[44] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm', 't',
                                   ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x80, 0x3e, 0,   0,   0,   0x7d,
                                   0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    std::ofstream(header_only, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
  }
  const fs::path empty_mp3 = temp_.path() / "empty.mp3";
  std::ofstream(empty_mp3).close();
  // Headers no recording writes: a 64 GiB file (sparse) whose data length was never written, and
  // rates of 1 Hz over 2 MB and over 400 bytes.
  const fs::path sparse = temp_.path() / "sparse.wav";
  const fs::path slow = temp_.path() / "1 Hz.wav";
  const fs::path slow_short = temp_.path() / "1 Hz short.wav";
  const auto write_wav = [](const fs::path& path, std::uint32_t rate, std::uint32_t data_length,
                            std::uintmax_t file_size) {
    unsigned char wav[44] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                             ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                             0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    // Writes the three numbers lowest byte first, as WAV wants them. The rate is doubled for the
    // bytes per second because a mono 16-bit sample takes 2 bytes: a rate of 1 gives 2.
    for (int i = 0; i < 4; ++i) {
      wav[24 + i] = static_cast<unsigned char>(rate >> (8 * i));
      wav[28 + i] = static_cast<unsigned char>((rate * 2) >> (8 * i));
      wav[40 + i] = static_cast<unsigned char>(data_length >> (8 * i));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
    // The stream above is a temporary and is closed at the end of its statement, so the header is
    // on disk before the size is set. Growing the file adds zeros, which need not take up disk
    // space.
    fs::resize_file(path, file_size);
  };
  // At 16000 samples of 2 bytes, 64 GiB would be some 596 hours of sound, far past the 12 the
  // message names. The length has to come from the file size, as the header says 0.
  write_wav(sparse, 16000, 0, 64ULL << 30);
  // At 2 bytes a second this claims about 278 hours, yet the expected answer is that the file
  // cannot be read, not that it is too long.
  write_wav(slow, 1, 2'000'000 - 44, 2'000'000);
  // Only 356 bytes of data, 178 seconds at 1 Hz, so its length is harmless and the refusal must
  // come from the rate.
  write_wav(slow_short, 1, 400 - 44, 400);
  const fs::path not_audio = temp_.path() / "notes.txt";
  std::ofstream(not_audio) << "not sound";
  // One sentence that says what to do; what the decoders said goes to the log.
  struct Case {
    fs::path file;
    std::string answer;
  };
  const Case cases[] = {
      {header_only, "That WAV file could not be read; save it again as a standard WAV or MP3 file, then import that."},
      {empty_mp3,
       "That file could not be read as audio; check that it plays in another program, or save it again as WAV or "
       "MP3, then import that."},
      {not_audio, ".txt files cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC."},
      {sparse,
       "That recording is longer than 12 hours, more than one import can hold; split it into shorter files, then "
       "import each."},
      {slow, "That WAV file could not be read; save it again as a standard WAV or MP3 file, then import that."},
      {slow_short, "That WAV file could not be read; save it again as a standard WAV or MP3 file, then import that."},
      {temp_.path() / "missing.wav", "That file is not there any more; choose it again from where it is now."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const CommandAnswer answer = import(c.file).get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, c.answer);
    // Checked after each file because a refusal that left the import marked as running would spoil
    // the next one.
    EXPECT_EQ(areas_.cancels().file_import_state(), engine::FileImportState::Idle);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(FileImportCommandsTest, WithoutAnEngineTheImportFailsAndAuditsNothing) {
  state_->engine->set(nullptr);
  areas_.engine_life().engine_reload.set({});
  const CommandAnswer answer = import(tone_file()).get();
  EXPECT_FALSE(answer.ok);
  // Only that there is some message is fixed here, not its wording.
  EXPECT_FALSE(answer.body.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

// Where the cancel arrives, and how the test holds the import there.
enum class CancelPoint { BeforeRecognition, InsideRecognition, AfterRecognition, AtCommit, AfterCommit };

// The five cases share one flow: hold the import at a point, cancel, let it go, then compare the
// answer, the rows and the state. Whether the cancel was accepted and whether the import finished
// are checked separately.
TEST_F(FileImportCommandsTest, ACancelIsHonouredAtEachPointUntilTheCommit) {
  struct Case {
    const char* name;
    CancelPoint point;
    bool accepted;
    bool completes;
  };
  const Case cases[] = {
      {"while the dictionary is checked, before decoding", CancelPoint::BeforeRecognition, true, false},
      {"inside recognition, honoured by the engine", CancelPoint::InsideRecognition, true, false},
      {"during recognition, found after it", CancelPoint::AfterRecognition, true, false},
      {"during the clean-up, found at the commit", CancelPoint::AtCommit, true, false},
      {"after the commit", CancelPoint::AfterCommit, false, true},
  };
  const fs::path file = tone_file();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, wait_for_progress could be satisfied by an event of the case before.
    shell_.clear_records();
    // A new engine for each case, because the released flag and the entry count of the old one
    // cannot be set back.
    auto engine = use_blocking_engine();
    // Only the one case lets the engine react. In the others it delivers its text in spite of the
    // cancel, so the import's own checks have to catch it.
    engine->honour_cancel = c.point == CancelPoint::InsideRecognition;
    std::future<CommandAnswer> answer;
    // Stays empty if no cancel was sent, and then equals neither true nor false in the check
    // below.
    std::optional<bool> accepted;
    // call waits for the answer, so the cancel has been accepted or refused before the test lets
    // the import go on.
    auto cancel = [&] { accepted = call("cancel_file_import").body == "true"; };
    switch (c.point) {
      case CancelPoint::BeforeRecognition: {
        // The dictionary check waits for the database, which the test holds.
        auto db = state_->db->lock();
        // The guard is held until the end of this block, so the import cannot get past the
        // dictionary check until the cancel has been answered. This works only because the cancel
        // command itself does not need the database.
        answer = import(file);
        wait_for_state(engine::FileImportState::Running);
        cancel();
        // The engine should never be reached here; releasing it means a mistake shows up as a
        // wrong count and not as a test that hangs.
        engine->release();
        break;
      }
      case CancelPoint::InsideRecognition:
      case CancelPoint::AfterRecognition:
        // The steps are the same for both cases; honour_cancel, set above, decides who notices the
        // cancel.
        answer = import(file);
        engine->wait_until_entered();
        cancel();
        engine->release();
        break;
      case CancelPoint::AtCommit: {
        answer = import(file);
        // The engine must have been entered before the test takes the database, or the import
        // would be held at the dictionary check and not at the clean-up.
        engine->wait_until_entered();
        // The clean-up, announced at 0.88, waits for the database.
        auto db = state_->db->lock();
        engine->release();
        wait_for_progress(0.88F);
        cancel();
        break;
      }
      case CancelPoint::AfterCommit:
        answer = import(file);
        engine->release();
        // The final event comes after the commit, so this cancel is too late: it answers false and
        // the transcript stays.
        wait_for_progress(1.0F);
        cancel();
        break;
    }
    const CommandAnswer got = answer.get();
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(got.ok, c.completes) << got.body;
    if (!c.completes) {
      EXPECT_EQ(got.body, kCancelled);
    }
    // Zero entries prove that the early cancel kept the file from reaching the engine at all.
    EXPECT_EQ(engine->entered(), c.point == CancelPoint::BeforeRecognition ? 0 : 1);
    if (engine->entered() > 0) {
      EXPECT_EQ(engine->saw_import.load(), &areas_.cancels());
    }
    EXPECT_EQ(areas_.cancels().file_import_state(), engine::FileImportState::Idle);
    // The rows pile up over the cases, so these counts hold only because the one case that
    // completes is the last. A case added after it would have to allow for its row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), c.completes ? 1 : 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), c.completes ? 1 : 0);
    // Asked on the test's own thread, which must never have been tied to an import.
    EXPECT_EQ(engine::file_import_of_this_thread(), nullptr);
  }
  // The next import is not affected by any of them.
  use_blocking_engine()->release();
  EXPECT_TRUE(import(file).get().ok);
}

TEST_F(FileImportCommandsTest, ASecondImportWaitsForTheFirstAndThenRuns) {
  auto engine = use_blocking_engine();
  const fs::path file = tone_file();
  auto first = import(file);
  engine->wait_until_entered();
  auto second = import(file);
  // A short wait that is meant to run out: the second import may not finish while the first is
  // held in the engine.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  std::size_t loading = 0;
  // Adds one for each event that announces loading. A total of 1 shows that the second import
  // waits before its first stage and not somewhere in the middle.
  for (const auto& event : progress_events()) loading += event["partial_text"] == "Loading file...";
  EXPECT_EQ(loading, 1u);
  // The release lasts, so it lets the first recognition go and also the second, which enters
  // later.
  engine->release();
  EXPECT_TRUE(first.get().ok);
  EXPECT_TRUE(second.get().ok);
  EXPECT_EQ(engine->entered(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 2);
}

TEST_F(FileImportCommandsTest, SpeakerLabelsNotSetUpGiveThePlainTranscriptWithTheWarning) {
  // A home without any speaker-label runtime.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("HOME", temp_.path().c_str(), 1);
  // The get at the end makes sure the import is over before HOME is put back, and the assertions
  // come only after that, so a failing one cannot leave the wrong HOME for later tests.
  const CommandAnswer answer = import(tone_file(), {{"speakerDiarization", true}}).get();
  ::setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto result = nlohmann::json::parse(answer.body);
  // Missing labels do not fail the import; the transcript comes with a warning and no segments.
  EXPECT_FALSE(result.contains("speaker_segments"));
  EXPECT_EQ(result["speaker_label_warning"],
            "Speaker labels are not set up yet. Your transcript will come without labels.");
}

// Two espeak-ng voices joined by sox; the stand-in worker answers one turn for each voice.
class TwoVoiceImportTest : public FileImportCommandsTest {
 protected:
  void SetUp() override {
    FileImportCommandsTest::SetUp();
    fs::create_directories(temp_.path() / "tmp-audio");
    auto labels = std::make_shared<diarization::PyannoteDiarizationEngine>(ferrowhistle::testing::kSystemPython,
                                                                           package_.runner_script(), "cpu");
    labels->set_temp_folder(temp_.path() / "tmp-audio");
    // The short poll lets a cancel be noticed quickly, while the long reply limit keeps a slow
    // machine from looking like a dead worker.
    labels->set_deadlines({.startup = 30s, .reply = 60s, .one_shot = 60s, .poll = 10ms});
    *state_->diarization_engine->lock() = labels;
  }

  // Lives inside temp_, which belongs to the base class and so exists before this is built and is
  // removed after it.
  ferrowhistle::testing::StandInPackage package_{temp_.path() / "package"};
};

TEST_F(TwoVoiceImportTest, ACancelEndsAWorkerThatNeverAnswersAndTheImportSaysSo) {
  // The worker says ready and then never answers; its reply deadline (60 s) is far away.
  package_.set_behaviour({{"replies", {{{"sleep", 600}}}}});
  auto answer = import(tone_file(), {{"speakerDiarization", true}});
  // Waits up to about 30 seconds for the request to reach the worker. Cancelling sooner could hit
  // the import before the worker had any part in it.
  for (int i = 0; i < 3000 && package_.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(package_.requests().size(), 1u);
  // Timed from the cancel: what comes before it (the dictionary's first seeding) is not the worker's.
  const auto cancelled = std::chrono::steady_clock::now();
  EXPECT_EQ(call("cancel_file_import").body, "true");
  // Twenty seconds is well below both the 60 second reply limit and the worker's sleep of 600, so
  // only the cancel can have ended the wait in time.
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  const CommandAnswer got = answer.get();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 20s);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.body, kCancelled);
  EXPECT_EQ(package_.starts().size(), 1u);  // no one-shot run after the cancel
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(areas_.cancels().file_import_state(), engine::FileImportState::Idle);
  // The program keeps answering, and the next import gets a fresh worker.
  package_.set_behaviour({{"replies", {{{"lines", {R"({"ok": true, "device": "cpu", "turns": []})"}}}}}});
  const CommandAnswer next = import(tone_file(), {{"speakerDiarization", true}}).get();
  EXPECT_TRUE(next.ok) << next.body;
  // Two starts in all: the worker that was cancelled is not used again, and the new import needed
  // just one of its own.
  EXPECT_EQ(package_.starts().size(), 2u);
}

TEST_F(TwoVoiceImportTest, ComesBackAsSpeakerBlocksSavedAndAudited) {
  // An exchange of four turns, long enough for the turns to be trusted.
  const std::pair<const char*, const char*> parts[] = {
      {"en-us+m3", "The adjuster inspected the roof on Tuesday and found hail damage on the north side."},
      {"en-us+f3", "When will the payment for the repairs arrive at my bank?"},
      {"en-us+m3", "The claim is approved and the payment goes out within ten business days."},
      {"en-us+f3", "Thank you, I will tell the roofer to start next week."},
  };
  // The command grows in the loop: first the program, then the parts in speaking order, and last
  // the file to write, because sox takes its final argument as the output.
  std::vector<std::string> join = {"sox"};
  nlohmann::json turns = nlohmann::json::array();
  std::uint64_t at_ms = 0;
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const fs::path part = spoken_file("part" + std::to_string(i) + ".wav", parts[i].second, parts[i].first, 16000);
    // 16000 samples of 2 bytes a second are 32 bytes a millisecond, after the 44 bytes of header.
    // A file of 96,044 bytes gives 3000 ms. Another rate in the call above would need another
    // divisor.
    const auto length_ms = static_cast<std::uint64_t>(fs::file_size(part) - 44) / 32;
    // The speakers alternate 1, 2, 1, 2, and each turn starts where the one before it ended, just
    // as sox joins the parts without a gap.
    turns.push_back({{"speaker", i % 2 + 1}, {"start_ms", at_ms}, {"end_ms", at_ms + length_ms}});
    at_ms += length_ms;
    join.push_back(part.string());
  }
  const fs::path joined = temp_.path() / "interview.wav";
  join.push_back(joined.string());
  ASSERT_TRUE(test::run_quietly(join));
  package_.set_behaviour(
      {{"replies",
        {{{"lines",
           {nlohmann::json{{"ok", true}, {"device", "cpu"}, {"speaker_count", 2}, {"turns", turns}}.dump()}}}}}});

  LogCapture log;
  const CommandAnswer answer = import(joined, {{"speakerDiarization", true}, {"speakerCount", 2}}).get();
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto result = nlohmann::json::parse(answer.body);
  // The log is printed with a failure because a problem with the labels still gives a good answer,
  // only without segments.
  ASSERT_TRUE(result.contains("speaker_segments")) << answer.body << "\n" << log.text();
  EXPECT_FALSE(result.contains("speaker_label_warning")) << answer.body;
  const auto& segments = result["speaker_segments"];
  // At least two and not exactly four: what must hold is that the first two segments belong to
  // different speakers.
  ASSERT_GE(segments.size(), 2u) << answer.body;
  EXPECT_EQ(segments[0]["speaker"], 1);
  EXPECT_EQ(segments[1]["speaker"], 2);
  const std::string text = result["text"];
  // The text itself is laid out in blocks, each headed by its speaker and parted by an empty line.
  EXPECT_TRUE(text.starts_with("Speaker 1:\n")) << text;
  EXPECT_NE(text.find("\n\nSpeaker 2:\n"), std::string::npos) << text;
  // The saved row has to hold the labelled text as well, with the second speaker somewhere after
  // the first.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE text LIKE 'Speaker 1:%Speaker 2:%'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'file_import'"), 1);
  // The whole recording goes to the worker in a single request, not once for each turn.
  EXPECT_EQ(package_.requests().size(), 1u);

  const auto events = progress_events();
  bool detecting = false;
  for (const auto& event : events)
    detecting = detecting || event["partial_text"] == "Detecting speakers and transcribing...";
  EXPECT_TRUE(detecting);
}

}  // namespace
}  // namespace ferrowhistle::commands
