// The back-end choice of a model load: environment switches, guard and marker files, and what a
// crash inside the GPU attempt leaves for the next start. The attempt is a seam here; the real
// loads run in whisper_engine_test.
#include "services/whisper/gpu_probe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::whisper {
namespace {

namespace fs = std::filesystem;
using engine::EngineError;
using engine::EngineFailure;

// Gives nullopt when the file cannot be opened, so the tests can tell a missing marker from an
// empty one.
std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is on file before the probe
// looks. It creates no folders: a test has to make the parent folder first, or nothing is written
// and no error shows.
void write_file(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// Records each attempt and what the guard held at that moment.
struct RecordingAttempt {
  bool gpu_fails = false;
  bool cpu_fails = false;
  // Where to look for the guard during the GPU attempt; without it guard_during_gpu stays empty.
  std::optional<fs::path> folder = std::nullopt;
  std::vector<std::string> tried = {};
  std::optional<std::string> guard_during_gpu = std::nullopt;

  // The callback holds a pointer to this object, so the RecordingAttempt must outlive the probe
  // that calls it.
  BackendAttempt callable() {
    return [this](const BackendChoice& choice) -> std::expected<void, EngineFailure> {
      // Noted before the outcome is decided, so failed attempts are listed too, in the order they
      // were made.
      tried.push_back(choice.engine_id);
      if (choice.use_gpu) {
        // Read from inside the attempt, because the guard is gone again by the time the probe
        // returns.
        if (folder) guard_during_gpu = read_file(*folder / kProbeGuardFile);
        if (gpu_fails) return std::unexpected(EngineFailure{EngineError::Transcription, "Failed to run the encoder."});
      } else if (cpu_fails) {
        return std::unexpected(EngineFailure{EngineError::ModelLoad, "Failed to create a new whisper context."});
      }
      return {};
    };
  }
};

class GpuProbeTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process: a switch left by the shell or by an earlier test
  // would change the decisions here, so both are cleared before and after a test.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    ::unsetenv(kDisableGpuVariable);
    ::unsetenv(kForceGpuVariable);
  }
  void TearDown() override {
    ::unsetenv(kDisableGpuVariable);
    ::unsetenv(kForceGpuVariable);
  }
  fs::path guard() const { return folder_ / kProbeGuardFile; }
  fs::path marker() const { return folder_ / kGpuDisabledFile; }
  // Hands over the fixture's own gpu_start_, which lets a test withdraw the start from within the
  // attempt.
  ProbeFiles files() { return ProbeFiles{folder_, gpu_start_}; }
  // The GPU back end of these tests' machine.
  static std::optional<BackendChoice> vulkan() { return gpu_backend_choice("Vulkan", 0); }

  test::TempFolder temp_;
  // Must be declared after temp_, whose path it is built from. The fixture does not create this
  // folder; tests that plant a guard or marker do so themselves.
  fs::path folder_ = temp_.path() / "runtime" / "whisper";
  GpuStartWatch gpu_start_;
};

TEST_F(GpuProbeTest, SwitchValues) {
  struct Case {
    const char* value;
    bool set;
  };
  // A switch is on for "1" or for "true" in any letter case. Blanks are not trimmed, so " 1" is
  // off, and a lone byte outside ASCII is off as well.
  const std::vector<Case> cases = {{"1", true},    {"true", true}, {"TRUE", true}, {"tRuE", true}, {"0", false},
                                   {"yes", false}, {"", false},    {" 1", false},  {"\xff", false}};
  for (const Case& c : cases) {
    ::setenv(kDisableGpuVariable, c.value, 1);
    EXPECT_EQ(env_switch_set(kDisableGpuVariable), c.set) << c.value;
  }
  ::unsetenv(kDisableGpuVariable);
  EXPECT_FALSE(env_switch_set(kDisableGpuVariable));
}

TEST_F(GpuProbeTest, Decisions) {
  // What the marker should hold after a GPU failure: the error's display text, that is, the prefix
  // for EngineError::Transcription followed by the message RecordingAttempt returns.
  const std::string failure_text = "Transcription failed: Failed to run the encoder.";
  struct Case {
    const char* name;
    const char* disable;  // null: unset
    const char* force;
    bool guard_before;
    std::optional<std::string> marker_before;
    bool gpu_fails;
    std::vector<std::string> tried;
    // Null means that no marker may exist after the load.
    std::optional<std::string> marker_after;
  };
  // The cases fix the order of precedence. Disabling beats forcing and leaves no marker behind;
  // forcing beats a marker, which is removed if the GPU then works and rewritten with the new
  // reason if it fails. Without a switch, a marker or a left guard sends the load to the CPU, and
  // an existing reason is kept rather than replaced by the unfinished-probe text.
  const std::vector<Case> cases = {
      {"first start", nullptr, nullptr, false, std::nullopt, false, {"whisper-vulkan"}, std::nullopt},
      {"gpu fails", nullptr, nullptr, false, std::nullopt, true, {"whisper-vulkan", "whisper-cpu"}, failure_text},
      {"guard left by a crash",
       nullptr,
       nullptr,
       true,
       std::nullopt,
       false,
       {"whisper-cpu"},
       std::string(kUnfinishedProbeText)},
      {"guard and marker", nullptr, nullptr, true, "old reason", false, {"whisper-cpu"}, "old reason"},
      {"marker", nullptr, nullptr, false, "old reason", false, {"whisper-cpu"}, "old reason"},
      {"forced over the marker", nullptr, "1", false, "old reason", false, {"whisper-vulkan"}, std::nullopt},
      {"forced and failing",
       nullptr,
       "true",
       false,
       "old reason",
       true,
       {"whisper-vulkan", "whisper-cpu"},
       failure_text},
      {"disabled", "TRUE", nullptr, false, std::nullopt, false, {"whisper-cpu"}, std::nullopt},
      {"disabled wins over forced", "1", "1", false, std::nullopt, false, {"whisper-cpu"}, std::nullopt},
      {"disable=yes is not set", "yes", nullptr, false, std::nullopt, false, {"whisper-vulkan"}, std::nullopt},
      {"disable=0 is not set", "0", nullptr, false, std::nullopt, false, {"whisper-vulkan"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The cases share one folder, so files left by the previous case have to go first.
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_);
    if (c.guard_before) write_file(guard(), "probing vulkan\n");
    if (c.marker_before) write_file(marker(), *c.marker_before);
    // Set or unset in each round, so that a value from the previous case cannot carry over.
    c.disable ? ::setenv(kDisableGpuVariable, c.disable, 1) : ::unsetenv(kDisableGpuVariable);
    c.force ? ::setenv(kForceGpuVariable, c.force, 1) : ::unsetenv(kForceGpuVariable);

    // Asked before the load, as the model choice does: it must agree and leave the files alone.
    const bool predicted = gpu_start_allowed(folder_, true);
    EXPECT_EQ(fs::exists(guard()), c.guard_before);
    EXPECT_EQ(read_file(marker()), c.marker_before);

    RecordingAttempt attempt{.gpu_fails = c.gpu_fails, .folder = folder_};
    // Succeeds even where the GPU fails, since cpu_fails is off and the CPU attempt then provides
    // the result.
    EXPECT_TRUE(run_backend_probe(files(), attempt.callable(), vulkan()).has_value());
    EXPECT_EQ(attempt.tried, c.tried);
    // The prediction is about what gets tried first, not what serves in the end: in "gpu fails" it
    // is true although the load finishes on the CPU.
    EXPECT_EQ(predicted, c.tried.front() == "whisper-vulkan");
    if (c.tried.front() == "whisper-vulkan") {
      EXPECT_EQ(attempt.guard_during_gpu, "probing vulkan\n");
    }
    EXPECT_FALSE(fs::exists(guard())) << "the guard never outlives a finished load";
    EXPECT_EQ(read_file(marker()), c.marker_after);
  }
}

TEST_F(GpuProbeTest, WithoutAGpuBackEndOnlyTheCpuIsTriedAndNoFileIsWritten) {
  testing::LogCapture log;
  RecordingAttempt attempt;
  ASSERT_TRUE(run_backend_probe(files(), attempt.callable(), std::nullopt).has_value());
  EXPECT_EQ(attempt.tried, std::vector<std::string>{"whisper-cpu"});
  EXPECT_FALSE(fs::exists(guard()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(log.text(), "No GPU back end on this machine; the CPU serves recognition");
  // The id uses the back end's name in lower case; the index 1 does not show up in it.
  EXPECT_EQ(gpu_backend_choice("CUDA", 1).engine_id, "whisper-cuda");
  ::setenv(kForceGpuVariable, "1", 1);
  EXPECT_FALSE(gpu_start_allowed(folder_, false)) << "forcing cannot make a GPU";
}

TEST_F(GpuProbeTest, GuardWithoutMarkerLogsBothWarnings) {
  fs::create_directories(folder_);
  write_file(guard(), "probing vulkan\n");
  testing::LogCapture log;
  RecordingAttempt attempt;
  ASSERT_TRUE(run_backend_probe(files(), attempt.callable(), vulkan()).has_value());
  // The reason is logged twice, first by itself and then as part of the message that the GPU is
  // disabled.
  EXPECT_EQ(log.text(),
            "Previous launch did not complete GPU initialization; forcing CPU fallback.\n"
            "GPU backend disabled for this install: Previous launch did not complete GPU initialization; forcing CPU "
            "fallback.");
}

// The marker's existence decides, not its content.
TEST_F(GpuProbeTest, AMarkerThatCannotBeReadStillTurnsTheGpuOff) {
  fs::create_directories(marker());  // a folder: exists, but reads as nothing
  testing::LogCapture log;
  RecordingAttempt attempt;
  ASSERT_TRUE(run_backend_probe(files(), attempt.callable(), vulkan()).has_value());
  EXPECT_EQ(attempt.tried, std::vector<std::string>{"whisper-cpu"});
  // With no readable reason, the message ends here instead of going on with a colon and the text.
  EXPECT_EQ(log.text(), "GPU backend disabled for this install");
}

TEST_F(GpuProbeTest, WithoutAFolderNothingIsReadOrWritten) {
  // The GPU is made to fail because that is the path that would otherwise write a marker.
  RecordingAttempt attempt{.gpu_fails = true};
  ASSERT_TRUE(run_backend_probe(std::nullopt, attempt.callable(), vulkan()).has_value());
  EXPECT_EQ(attempt.tried, (std::vector<std::string>{"whisper-vulkan", "whisper-cpu"}));
  // Checks the parent of folder_, so creating an empty runtime folder would fail the test too.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(GpuProbeTest, TheCpuFailureIsTheResult) {
  RecordingAttempt attempt{.gpu_fails = true, .cpu_fails = true};
  const auto result = run_backend_probe(files(), attempt.callable(), vulkan());
  ASSERT_FALSE(result.has_value());
  // The caller gets the error of the last attempt, the CPU's; the GPU's error survives in the
  // marker checked next.
  EXPECT_EQ(result.error().display(), "Failed to load model: Failed to create a new whisper context.");
  EXPECT_EQ(read_file(marker()), "Transcription failed: Failed to run the encoder.");
}

TEST_F(GpuProbeTest, ACrashDuringTheGpuAttemptSendsTheNextStartToTheCpu) {
  // Forked, so the child writes into this test's own folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  const BackendAttempt crashing = [](const BackendChoice& choice) -> std::expected<void, EngineFailure> {
    // Ends the child inside the attempt, before the probe can get to removing its guard.
    if (choice.use_gpu) std::abort();
    return {};
  };
  // The probe runs in a forked child, so this process sees what it did through the files alone.
  // The test has not created folder_, so the guard found below also shows that the probe creates
  // it.
  EXPECT_EXIT((void)run_backend_probe(files(), crashing, vulkan()), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(read_file(guard()), "probing vulkan\n");
  EXPECT_FALSE(fs::exists(marker()));

  // This start finds the guard, skips the GPU, and turns the guard into a lasting marker.
  RecordingAttempt next;
  ASSERT_TRUE(run_backend_probe(files(), next.callable(), vulkan()).has_value());
  EXPECT_EQ(next.tried, std::vector<std::string>{"whisper-cpu"});
  EXPECT_EQ(read_file(marker()), std::string(kUnfinishedProbeText));
  EXPECT_FALSE(fs::exists(guard()));

  // The guard is gone by now, so the marker alone keeps this start on the CPU.
  RecordingAttempt later;
  ASSERT_TRUE(run_backend_probe(files(), later.callable(), vulkan()).has_value());
  EXPECT_EQ(later.tried, std::vector<std::string>{"whisper-cpu"}) << "every later start stays on the CPU";
}

TEST_F(GpuProbeTest, AStartTheUserStoppedDuringTheGpuAttemptKeepsTheGpu) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The program ends in order while the GPU start is still under way.
  const BackendAttempt quitting = [this](const BackendChoice& choice) -> std::expected<void, EngineFailure> {
    if (choice.use_gpu) {
      // Takes the guard away while the attempt is still running, so an orderly end does not look
      // like a crash to the next start.
      gpu_start_.withdraw_unfinished();
      // Leaves without unwinding the stack or running exit handlers, so the probe's own clean-up
      // cannot be what removed the guard.
      std::_Exit(0);
    }
    return {};
  };
  EXPECT_EXIT((void)run_backend_probe(files(), quitting, vulkan()), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(guard()));

  // The child worked on its own copy of gpu_start_, so this start depends on the folder alone:
  // with neither guard nor marker there, the GPU is tried again.
  RecordingAttempt next;
  ASSERT_TRUE(run_backend_probe(files(), next.callable(), vulkan()).has_value());
  EXPECT_EQ(next.tried, std::vector<std::string>{"whisper-vulkan"});
  EXPECT_FALSE(fs::exists(marker()));
  gpu_start_.withdraw_unfinished();  // nothing under way: nothing to do
}

}  // namespace
}  // namespace ferrowhistle::whisper
