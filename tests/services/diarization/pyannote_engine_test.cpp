// The speaker-label engine against a real child process: the scripted stand-in worker, run by the
// system python3, in place of the package's runtime.
#include "services/diarization/pyannote_engine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "services/diarization/worker_protocol.h"
#include "stand_in_package.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace ferrowhistle::diarization {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::SpeakerTurn;
using nlohmann::json;
using testing::StandInPackage;

constexpr std::string_view kUnknownError = "Pyannote diarization worker returned an unknown error";

// The JSON stands between two lines of plain text, so the engine has to find the object inside the
// output. The speaker count is 2 and the time 2.5 s whatever turns are passed in, and the
// completion log line is checked against those values.
std::string one_shot_stdout(const json& turns) {
  return "loading the pipeline...\n" +
         json{{"model", "m"},       {"elapsed_secs", 2.5}, {"device", "cpu"},
              {"speaker_count", 2}, {"turns", turns},      {"filtered_turn_count", 2}}
             .dump() +
         "\ndone.\n";
}

// Order matters: the lists must agree position by position in start, end and speaker.
bool same_turns(const std::vector<SpeakerTurn>& got, const std::vector<SpeakerTurn>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].start_ms != want[i].start_ms || got[i].end_ms != want[i].end_ms || got[i].speaker != want[i].speaker) {
      return false;
    }
  }
  return true;
}

// Member order matters: the WAV folder and the package need temp_, and the engine takes its runner
// script from package_. The destructor's body runs while the engine is still alive, so an empty
// WAV folder there shows that the files went with their requests and not with the engine.
class PyannoteEngineTest : public ::testing::Test {
 protected:
  PyannoteEngineTest() {
    fs::create_directories(wav_folder_);
    engine_.set_temp_folder(wav_folder_);
    engine_.set_deadlines({.startup = 30s, .reply = 30s, .one_shot = 30s, .poll = 10ms});
  }
  // Every path removes its temporary WAV file.
  ~PyannoteEngineTest() override { EXPECT_TRUE(fs::is_empty(wav_folder_)); }

  // At 16 kHz, 16000 samples are one second, which is the 1.0s seen in the start log line.
  static std::vector<float> one_second() { return std::vector<float>(16000, 0.25f); }

  // The reported time is 1.5 s and the speaker count 2 whatever the turns are. This differs from
  // the 2.5 s of a one-shot answer, so the completion log tells the two routes apart.
  static std::string reply_with(const json& turns) {
    return json{{"ok", true}, {"elapsed_secs", 1.5}, {"device", "cpu"}, {"speaker_count", 2}, {"turns", turns}}.dump();
  }

  test::TempFolder temp_;
  const fs::path wav_folder_ = temp_.path() / "tmp-audio";
  StandInPackage package_{temp_.path() / "package"};
  PyannoteDiarizationEngine engine_{testing::kSystemPython, package_.runner_script(), "cpu"};
  testing::LogCapture logs_;
};

TEST_F(PyannoteEngineTest, EmptySamplesStartNothing) {
  const auto turns = engine_.detect_speaker_turns({});
  ASSERT_TRUE(turns);
  EXPECT_TRUE(turns->empty());
  EXPECT_TRUE(package_.calls().empty());
  EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(PyannoteEngineTest, PersistentWorkerSkipsNoiseAndServesRepeatedRequests) {
  package_.set_behaviour({{"startup", {"loading model", "", R"({"ready": false})", "[1, 2]"}},
                          {"replies",
                           {{{"lines",
                              {"progress 50%", R"({"status": "busy"})",
                               reply_with({{{"speaker", 1}, {"start_ms", 0}, {"end_ms", 1000}},
                                           {{"speaker", 1}, {"start_ms", 1300}, {"end_ms", 2000}},
                                           {{"speaker", 2}, {"start_ms", 2100}, {"end_ms", 2350}},
                                           {{"speaker", 0}, {"start_ms", 3000}, {"end_ms", 5000}}})}}}}}});
  const auto samples = one_second();
  // The second round must get its answer from the worker that the first round started; the startup
  // lines are therefore logged once and the reply noise twice.
  for (int round = 0; round < 2; ++round) {
    const auto turns = engine_.detect_speaker_turns(samples);
    ASSERT_TRUE(turns) << turns.error();
    // Speaker 1's turns are 300 ms apart, within the 0.35 s merge gap, and become 0 to 2000.
    // Speaker 2's turn lasts 250 ms, under the 0.30 s minimum, and is dropped. Speaker 0's turn
    // lasts 2000 ms, so it is dropped for its speaker number and not its length.
    EXPECT_TRUE(same_turns(*turns, {{0, 2000, 1}}));
  }
  EXPECT_TRUE(engine_.has_worker());

  ASSERT_EQ(package_.starts().size(), 1u);  // one worker served both requests
  // The speaker counts are missing from the worker's arguments because they travel with each
  // request, which lets one worker serve different hints.
  EXPECT_EQ(package_.starts()[0]["argv"], json({"--server", "--device", "cpu", "--min-turn", "0.30"}));
  const auto requests = package_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0]["wav_exists"].get<bool>());
  // The temporary file holds a user's audio, so just its owner may read or write it.
  EXPECT_EQ(requests[0]["wav_mode"], 0600);
  // A 44-byte WAV header and two bytes for each of the 16000 samples: 32044 bytes.
  EXPECT_EQ(requests[0]["wav_bytes"], 44 + 2 * 16000);

  // Four lines precede readiness but three are logged: the blank one is skipped silently. The log
  // gives a line's length and not its text, so {"ready": false} shows up as 16 chars.
  EXPECT_EQ(logs_.count_containing("Ignoring pyannote worker startup line"), 3u);
  EXPECT_TRUE(logs_.contains(spdlog::level::debug, "Ignoring pyannote worker startup line (16 chars)"));
  EXPECT_EQ(logs_.count_containing("Ignoring non-response line from pyannote worker (12 chars)"), 2u);
  EXPECT_TRUE(logs_.contains(spdlog::level::info, "Pyannote diarization worker ready on cpu"));
  EXPECT_TRUE(logs_.contains(spdlog::level::info,
                             "Starting Pyannote speaker diarization of 16000 samples (1.0s) with cpu, speakers "
                             "SpeakerCountArgs { num_speakers: none, min_speakers: 1, max_speakers: 6 }"));
  EXPECT_TRUE(logs_.contains(spdlog::level::info,
                             "Pyannote speaker diarization complete: 1 turns, 2 speakers, 1.5s sidecar time on cpu"));
}

TEST_F(PyannoteEngineTest, RequestCarriesTheSpeakerHint) {
  const struct {
    std::optional<std::uint32_t> hint;
    std::string counts;
    std::string one_shot_count;
  } cases[] = {
      {3, R"("num_speakers":3)", "3"},
      {1, R"("min_speakers":1,"max_speakers":6)", "2"},
      {7, R"("min_speakers":1,"max_speakers":6)", "2"},
      {std::nullopt, R"("min_speakers":1,"max_speakers":6)", "2"},
  };
  // A hint of 3 is sent as an exact count. Hints of 1 and 7 are treated like no hint and become
  // the range 1 to 6. The one-shot command line takes a single number, so it gets 2 in those
  // cases.
  for (const auto& c : cases) {
    EXPECT_EQ(worker_request_line("/tmp/a.wav", speaker_count_args(c.hint)),
              R"({"audio_path":"/tmp/a.wav",)" + c.counts + R"(,"min_turn":0.3,"merge_gap":0.35})");
    EXPECT_EQ(std::to_string(one_shot_speaker_count(c.hint)), c.one_shot_count);
  }

  // The same through the running worker and a one-shot run.
  package_.set_behaviour({{"replies", {{{"lines", {R"({"ok": false, "error": "boom"})"}}}}},
                          {"one_shot", {{"stdout", one_shot_stdout(json::array())}}}});
  // The worker's refusal makes the engine go on to a one-shot run, so a single call shows the hint
  // on both routes.
  engine_.set_speaker_count(3);
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  const auto request = json::parse(package_.requests().at(0)["request"].get<std::string>());
  EXPECT_EQ(request["num_speakers"], 3);
  // An exact count and a range exclude each other in a request.
  EXPECT_FALSE(request.contains("min_speakers"));
  const auto starts = package_.starts();
  // The first start is the persistent worker and the second is the one-shot run.
  ASSERT_EQ(starts.size(), 2u);
  const auto& argv = starts[1]["argv"];  // after the script: the WAV path, then the options
  // The WAV path plus the seven options compared below.
  ASSERT_EQ(argv.size(), 8u);
  EXPECT_TRUE(argv[0].get<std::string>().ends_with(".wav"));
  EXPECT_EQ(json(std::vector<json>(argv.begin() + 1, argv.end())),
            json({"--num-speakers", "3", "--device", "cpu", "--min-turn", "0.30", "--json"}));
}

TEST_F(PyannoteEngineTest, FailedReplyFallsBackToOneShot) {
  package_.set_behaviour({{"replies", {{{"lines", {R"({"ok": false, "error": null})"}}}}},
                          {"one_shot",
                           {{"stdout", one_shot_stdout({{{"speaker", 2}, {"start_ms", 500}, {"end_ms", 900}},
                                                        {{"speaker", 1}, {"start_ms", 0}, {"end_ms", 400}}})},
                            {"stderr", "model=x\ndevice=cpu\n"}}}});
  // The null error has no text to show, so the warning below carries the general wording instead.
  const auto turns = engine_.detect_speaker_turns(one_second());
  ASSERT_TRUE(turns) << turns.error();
  // The one-shot answer lists the turn at 500 ms before the one at 0 ms; the engine returns them
  // ordered by start time.
  EXPECT_TRUE(same_turns(*turns, {{0, 400, 1}, {500, 900, 2}}));
  EXPECT_FALSE(engine_.has_worker());
  EXPECT_TRUE(logs_.contains(
      spdlog::level::warn,
      "Persistent pyannote diarization worker failed; retrying one-shot sidecar: " + std::string(kUnknownError)));
  EXPECT_TRUE(logs_.contains(spdlog::level::debug, "Pyannote sidecar diagnostics: model=x\ndevice=cpu"));
  EXPECT_TRUE(logs_.contains(spdlog::level::info,
                             "Pyannote speaker diarization complete: 2 turns, 2 speakers, 2.5s sidecar time on cpu"));
  // The one-shot run saw the WAV file too, and it is gone afterwards.
  const auto calls = package_.calls();
  EXPECT_TRUE(calls.back()["wav_exists"].get<bool>());
}

// Deadlines are short only where a case waits for one, so a slow machine never trips the others.
WorkerDeadlines deadlines(bool short_startup, bool short_reply, bool short_one_shot) {
  return {.startup = short_startup ? 1500ms : 30000ms,
          .reply = short_reply ? 1500ms : 30000ms,
          .one_shot = short_one_shot ? 1500ms : 30000ms,
          .poll = 10ms};
}

TEST_F(PyannoteEngineTest, WorkerFailuresEndInTheOneShotRun) {
  // Each row breaks the persistent worker at one point: before it is ready, while it starts, in
  // the bytes it sends, or in its reply. The sleeps of 30 s far outlast the 1.5 s deadline set for
  // those rows, so it is the deadline that ends the wait.
  const struct {
    json behaviour;
    std::string logged;
    bool short_startup;
    bool short_reply;
  } cases[] = {
      {{{"ready", false}, {"startup", {"no pipeline"}}},
       "Pyannote diarization worker exited during startup",
       false,
       false},
      {{{"startup_sleep", 30}}, "Pyannote diarization worker timed out during startup", true, false},
      {{{"startup_raw", {"\u00ff\u00fe"}}},
       "Failed to read pyannote diarization worker startup: stream did not contain valid UTF-8",
       false,
       false},
      {{{"replies", {{{"sleep", 30}}}}}, "Pyannote diarization worker timed out", false, true},
      {{{"replies", {{{"exit", true}}}}}, "Pyannote diarization worker exited", false, false},
      {{{"replies", {{{"lines", {R"({"ok": false, "error": "CUDA out of memory"})"}}}}}},
       "CUDA out of memory",
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    engine_.set_deadlines(deadlines(c.short_startup, c.short_reply, false));
    json behaviour = c.behaviour;
    // Every row gets the same working one-shot answer, so the turns come out equal however the
    // worker failed; just the warning differs.
    behaviour["one_shot"] = {{"stdout", one_shot_stdout({{{"speaker", 1}, {"start_ms", 0}, {"end_ms", 800}}})}};
    package_.set_behaviour(behaviour);
    // Without this, a warning logged for an earlier row could satisfy the check for this one.
    logs_.clear();
    const auto turns = engine_.detect_speaker_turns(one_second());
    ASSERT_TRUE(turns) << turns.error();
    EXPECT_TRUE(same_turns(*turns, {{0, 800, 1}}));
    // A failed worker is not kept, so the next row begins with a new process.
    EXPECT_FALSE(engine_.has_worker());
    EXPECT_TRUE(logs_.contains(
        spdlog::level::warn, "Persistent pyannote diarization worker failed; retrying one-shot sidecar: " + c.logged));
  }
}

TEST_F(PyannoteEngineTest, WorkerThatDiedBetweenRequestsIsReplacedWithoutEndingTheProgram) {
  // The worker exits right after its first reply, so the next request is written into a pipe
  // nobody reads: a failed write, never a signal that ends the program.
  package_.set_behaviour(
      {{"replies",
        {{{"lines", {reply_with({{{"speaker", 1}, {"start_ms", 0}, {"end_ms", 700}}})}}, {"exit_after", true}}}},
       {"one_shot", {{"stdout", one_shot_stdout({{{"speaker", 2}, {"start_ms", 0}, {"end_ms", 900}}})}}}});
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  // The engine must not write before the worker is gone. While the worker still lived, the write
  // could succeed and the failure would show up later with a different message.
  ASSERT_TRUE(testing::eventually([&] { return package_.exits() == 1; }));
  const auto second = engine_.detect_speaker_turns(one_second());
  ASSERT_TRUE(second) << second.error();
  // The turns tell who answered: 0 to 900 by speaker 2 comes from the one-shot run, 0 to 700 by
  // speaker 1 from a persistent worker.
  EXPECT_TRUE(same_turns(*second, {{0, 900, 2}}));
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. Seeing the
  // Broken pipe text means the write returned an error instead.
  EXPECT_EQ(logs_.count_containing("retrying one-shot sidecar: Failed to write pyannote worker request: Broken pipe"),
            1u);
  const auto third = engine_.detect_speaker_turns(one_second());
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(same_turns(*third, {{0, 700, 1}}));  // a fresh worker answered
}

TEST_F(PyannoteEngineTest, OneShotFailuresAreReported) {
  // The reason for a failed exit is the last line of stderr that is not blank, so the traceback's
  // first line is left out. In "} then {" both braces are present but in the wrong order, which
  // counts as incomplete JSON. A speaker of -1 is outside the unsigned 32-bit range.
  const struct {
    json one_shot;
    std::string error;
  } cases[] = {
      {{{"exit", 1}, {"stderr", "Traceback...\nRuntimeError: no model\n\n"}},
       "Pyannote diarization failed: RuntimeError: no model"},
      {{{"exit", 3}}, "Pyannote diarization failed: unknown error"},
      {{{"stdout", "nothing here"}}, "Pyannote runner produced no JSON on stdout"},
      {{{"stdout", "} then {"}}, "Pyannote runner produced incomplete JSON on stdout"},
      {{{"stdout", R"({"elapsed_secs": 1, "device": "cpu", "turns": []})"}},
       "Failed to parse pyannote output: missing field `speaker_count`"},
      {{{"stdout",
         R"({"elapsed_secs": 1, "device": "cpu", "speaker_count": 1, "turns": [{"speaker": -1, "start_ms": 0, "end_ms": 1}]})"}},
       "Failed to parse pyannote output: invalid type for `speaker`: expected an integer from 0 to 4294967295"},
      {{{"sleep", 30}}, "Pyannote diarization sidecar timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Just the row that sleeps gets the 1.5 s limit; the others have 30 s, so a slow start of
    // python is not mistaken for a timeout.
    engine_.set_deadlines(deadlines(false, false, c.one_shot.contains("sleep")));
    // A worker that never becomes ready sends each row on to the one-shot run, whose error is the
    // one returned.
    package_.set_behaviour({{"ready", false}, {"one_shot", c.one_shot}});
    const auto turns = engine_.detect_speaker_turns(one_second());
    ASSERT_FALSE(turns);
    EXPECT_EQ(turns.error(), c.error);
  }
}

TEST_F(PyannoteEngineTest, MissingInterpreterFailsBothWays) {
  PyannoteDiarizationEngine engine(temp_.path() / "no-python", package_.runner_script(), "cpu");
  // This second engine shares the fixture's WAV folder, so the destructor's check also covers the
  // file written for a run that could not start.
  engine.set_temp_folder(wav_folder_);
  const auto turns = engine.detect_speaker_turns(one_second());
  ASSERT_FALSE(turns);
  EXPECT_TRUE(turns.error().starts_with("Failed to run pyannote diarization sidecar: ")) << turns.error();
  // The worker's failed start is just logged, once. The caller gets the error of the one-shot
  // attempt that follows it.
  EXPECT_EQ(logs_.count_containing("Failed to start pyannote diarization worker: "), 1u);
}

TEST_F(PyannoteEngineTest, WorkerEnvironmentPointsAtThePackageCache) {
  package_.set_behaviour({{"replies", {{{"lines", {reply_with(json::array())}}}}}});
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  // A null stands for a variable that is not set. The package has no cache folder yet, so the
  // engine neither names one nor turns on offline mode.
  EXPECT_EQ(package_.starts().back()["env"],
            json({{"HF_HOME", nullptr}, {"HF_HUB_OFFLINE", nullptr}, {"PYTHONNOUSERSITE", "1"}}));

  fs::create_directories(package_.folder() / "cache" / "huggingface");
  // A process keeps the environment it was started with, so the running worker has to end before a
  // new one can pick up the cache folder.
  engine_.stop_pyannote_worker();
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  EXPECT_EQ(package_.starts().back()["env"], json({{"HF_HOME", (package_.folder() / "cache" / "huggingface").string()},
                                                   {"HF_HUB_OFFLINE", "1"},
                                                   {"PYTHONNOUSERSITE", "1"}}));
}

TEST(WorkerDeadlines, ScaleWithTheAudiosLengthAboveTheirFloor) {
  // The wait is 1.5 times the audio's length but at least 300 s. For 60 s of audio that would be
  // 90 s, which is raised to 300; 200 s lands exactly on the floor; 600 s gives 900 and three
  // hours give 16200.
  const struct {
    double seconds;
    std::chrono::milliseconds wait;
  } cases[] = {{0, 300s}, {60, 300s}, {200, 300s}, {600, 900s}, {3 * 3600, 16200s}};
  for (const auto& c : cases) {
    EXPECT_EQ(scaled_deadline(300s, 1.5, static_cast<std::size_t>(c.seconds * 16000)), c.wait) << c.seconds;
  }
}

// Signal 0 delivers nothing and just checks the pid. An error other than ESRCH, such as missing
// permission, still means that the process exists. A child that has ended but was not waited for
// also counts as existing, so the cancel test requires the engine to reap its child.
bool process_exists(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST_F(PyannoteEngineTest, ACancelEndsAWorkerThatNeverAnswersAtOnceWithoutAOneShotRun) {
  std::atomic<bool> cancel{false};
  engine_.set_cancel_check([&] { return cancel.load(); });
  const struct {
    const char* name;
    json behaviour;
    std::size_t calls;   // logged by the stand-in once the request has reached it
    std::size_t starts;  // processes started
  } cases[] = {
      {"a worker that says ready and never answers", {{"replies", {{{"sleep", 60}}}}}, 2, 1},
      {"a one-shot run that never ends", {{"ready", false}, {"one_shot", {{"sleep", 60}}}}, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before left the flag set, which would cancel this row before its request was sent.
    cancel = false;
    package_.set_behaviour(c.behaviour);
    const std::size_t starts_before = package_.starts().size();
    const std::size_t calls_before = package_.calls().size();
    std::thread canceller([&] {
      // The request (or the one-shot run) has reached the stand-in when it logs its WAV file.
      for (int i = 0; i < 3000 && package_.calls().size() < calls_before + c.calls; ++i) {
        std::this_thread::sleep_for(10ms);
      }
      cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto turns = engine_.detect_speaker_turns(one_second());
    const auto took = std::chrono::steady_clock::now() - started;
    // The join comes before the first ASSERT, which returns from the test on failure; destroying a
    // thread that is still joinable would end the program.
    canceller.join();
    ASSERT_FALSE(turns);
    EXPECT_EQ(turns.error(), "Import cancelled.");
    EXPECT_LT(took, 10s);  // the reply deadline is 30 s
    EXPECT_FALSE(engine_.has_worker());
    const auto starts = package_.starts();
    // In the first row a second start would mean that the engine took the cancel for a worker
    // failure and tried a one-shot run. The second row allows two: the worker that is not ready
    // and the one-shot run being cancelled.
    ASSERT_EQ(starts.size(), starts_before + c.starts) << "no one-shot run after a cancel";
    // The last process started is the one that was cancelled: the worker in the first row, the
    // one-shot run in the second.
    EXPECT_FALSE(process_exists(starts.back()["pid"].get<int>()));
  }
}

TEST_F(PyannoteEngineTest, OverlongLinesAndAnswersAreTheWorkersFailureWithinAMemoryBound) {
  // 96 MiB is less than half of the 200 MiB of diagnostics in the last row, so an engine that kept
  // all of them would exceed it.
  constexpr std::uint64_t kBound = 96ull << 20;
  const json good_one_shot = {{"stdout", one_shot_stdout({{{"speaker", 1}, {"start_ms", 0}, {"end_ms", 800}}})}};
  // An empty logged text means that the warning is not checked for that row. The unfinished line
  // stays short and never reaches the length limit, so just the reply deadline can end it, which
  // is why that row alone has the short one.
  const struct {
    const char* name;
    json behaviour;
    bool short_reply;
    std::string answer;  // empty: the one-shot run's turns
    std::string logged;
  } cases[] = {
      {"a reply line that never ends",
       {{"replies", {{{"flood", true}}}}, {"one_shot", good_one_shot}},
       false,
       "",
       "Failed to read pyannote worker response: line too long"},
      {"a reply line that is never finished",
       {{"replies", {{{"partial", R"({"ok": true, "turns": [)"}}}}, {"one_shot", good_one_shot}},
       true,
       "",
       "Pyannote diarization worker timed out"},
      {"a one-shot answer that never ends",
       {{"ready", false}, {"one_shot", {{"flood_stdout", true}}}},
       false,
       "Pyannote runner produced more output than an answer can hold",
       ""},
      {"a flood of one-shot diagnostics",
       {{"ready", false},
        {"one_shot",
         {{"stdout", one_shot_stdout({{{"speaker", 1}, {"start_ms", 0}, {"end_ms", 800}}})},
          {"stderr_bytes", 200 << 20}}}},
       false,
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends a worker that may be left from the row before, so the new behaviour is met by a new
    // process.
    engine_.stop_pyannote_worker();
    engine_.set_deadlines(deadlines(false, c.short_reply, false));
    package_.set_behaviour(c.behaviour);
    logs_.clear();
    std::expected<std::vector<SpeakerTurn>, std::string> turns;
    // The result is assigned inside the measured call but declared outside it, so it can still be
    // checked once the peak is known.
    const std::uint64_t growth = test::peak_growth([&] { turns = engine_.detect_speaker_turns(one_second()); });
    EXPECT_LT(growth, kBound) << "peak grew by " << (growth >> 20) << " MiB";
    if (c.answer.empty()) {
      ASSERT_TRUE(turns) << turns.error();
      EXPECT_TRUE(same_turns(*turns, {{0, 800, 1}}));
    } else {
      // An endless one-shot answer has no further fallback, so its error goes to the caller.
      ASSERT_FALSE(turns);
      EXPECT_EQ(turns.error(), c.answer);
    }
    if (!c.logged.empty()) {
      EXPECT_TRUE(
          logs_.contains(spdlog::level::warn,
                         "Persistent pyannote diarization worker failed; retrying one-shot sidecar: " + c.logged));
    }
  }
}

TEST_F(PyannoteEngineTest, TheWorkerGetsOnlyItsPipesASmallEnvironmentAndThePackageFolder) {
  // A descriptor this process opened without close-on-exec, as other libraries do.
  const int opened = ::open("/dev/null", O_RDONLY);
  // F_DUPFD returns the lowest free descriptor from 100 up and leaves close-on-exec off, so the
  // child would inherit it unless the engine prevents that.
  const int leaked = ::fcntl(opened, F_DUPFD, 100);  // high, so the child's own descriptors never reuse it
  ::close(opened);
  ASSERT_GE(leaked, 100);
  ::setenv("FW_TEST_PRIVATE_VARIABLE", "secret", 1);
  package_.set_behaviour({{"replies", {{{"lines", {reply_with(json::array())}}}}},
                          {"one_shot", {{"stdout", one_shot_stdout(json::array())}}}});
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  // The worker is healthy and would serve the next request too; stopping it makes the second
  // behaviour start new processes.
  engine_.stop_pyannote_worker();
  package_.set_behaviour({{"ready", false}, {"one_shot", {{"stdout", one_shot_stdout(json::array())}}}});
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  ::unsetenv("FW_TEST_PRIVATE_VARIABLE");
  ::close(leaked);

  // This is an upper limit: names may be absent, but one outside the set fails the test. The
  // private variable set above is not in it, so passing the whole environment on would be noticed.
  const std::set<std::string> allowed = {"PATH", "HOME", "LANG", "LC_ALL", "TMPDIR", "OMP_WAIT_POLICY", "HF_TOKEN",
                                         "HUGGINGFACE_HUB_TOKEN", "PYANNOTE_AUTH_TOKEN", "HF_HOME", "HF_HUB_OFFLINE",
                                         "PYTHONNOUSERSITE",
                                         // what the interpreter itself adds at start
                                         "LC_CTYPE"};
  const auto starts = package_.starts();
  ASSERT_EQ(starts.size(), 3u);  // the worker, the worker that exits at once, the one-shot run
  for (const auto& start : starts) {
    for (const auto& name : start["env_names"]) EXPECT_TRUE(allowed.contains(name.get<std::string>())) << name;
    EXPECT_EQ(start["cwd"], package_.folder().string());
    const auto descriptors = start["descriptors"].get<std::vector<int>>();
    EXPECT_EQ(std::count(descriptors.begin(), descriptors.end(), leaked), 0);
    EXPECT_LE(descriptors.size(), 4u);  // 0, 1, 2 and the listing's own
  }
}

TEST_F(PyannoteEngineTest, OwnRunnerCopyServesThePersistentWorker) {
  const fs::path copy = temp_.path() / "runner" / "ferrowhistle_pyannote_runner.py";
  fs::create_directories(copy.parent_path());
  fs::copy_file(package_.runner_script(), copy);
  fs::copy_file(package_.folder() / "scripts" / "behaviour.json", copy.parent_path() / "behaviour.json");
  engine_.set_server_runner_script(copy);
  ASSERT_TRUE(engine_.detect_speaker_turns(one_second()));
  EXPECT_TRUE(package_.starts().empty());  // the copy, not the package's script, was started
  EXPECT_TRUE(fs::exists(copy.parent_path() / "calls.jsonl"));
}

TEST_F(PyannoteEngineTest, RefusedOperations) {
  const std::vector<float> samples(10, 0.0f);
  // This engine just labels speakers, so each way of asking for text returns a fixed error at
  // once.
  EXPECT_EQ(engine_.transcribe(samples).error(), kDoesNotTranscribe);
  EXPECT_EQ(engine_.transcribe_with_context(samples, "x").error(), kDoesNotTranscribe);
  EXPECT_EQ(engine_.transcribe_take(samples, nullptr, nullptr).error(), kDoesNotTranscribe);
  EXPECT_EQ(engine_.transcribe_timestamped(samples).error(), kNoTimestamps);
  EXPECT_EQ(engine_.transcribe_with_progress(samples, nullptr).error(), kDoesNotTranscribe);
  // The hint is stored as given, even outside the range that is sent as an exact count; that
  // choice is made when the arguments for a run are built.
  engine_.set_speaker_count(9);
  EXPECT_EQ(engine_.speaker_count_hint(), 9u);
  // Neither the refusals nor setting the hint started a process.
  EXPECT_TRUE(package_.calls().empty());
}

}  // namespace
}  // namespace ferrowhistle::diarization
