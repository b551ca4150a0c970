// The engine on ggml's Vulkan back end, on Mesa's software Vulkan device. Each test runs in a
// process of its own, so the back ends load afresh for each, after the test set their variables.
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "services/whisper/whisper_engine.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VulkanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ggml loads its back ends once per process, with the variables in force then.
    static bool loaded_before = false;
    if (std::exchange(loaded_before, true)) GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    ::unsetenv(kDisableGpuVariable);
    ::unsetenv(kForceGpuVariable);
    // ggml passes over Vulkan devices that are processors unless told which to use.
    ::setenv("GGML_VK_VISIBLE_DEVICES", "0", 1);
    // Mesa keeps the compiled shaders in the build tree, so that a second run skips compiling them.
    ::setenv("MESA_SHADER_CACHE_DIR", FW_BINARY_DIR "/mesa-shader-cache", 1);
  }
  fs::path folder() const { return temp_.path() / "runtime" / "whisper"; }
  bool logged(std::string_view text) const { return log_.text().find(text) != std::string::npos; }
  std::string errors() const {
    std::string out;
    for (const auto& line : log_.lines()) {
      if (line.level >= spdlog::level::err) out += line.message + "\n";
    }
    return out;
  }

  test::TempFolder temp_;
  testing::LogCapture log_;
  GpuStartWatch gpu_start_;
};

TEST_F(VulkanEngineTest, LoadsOnTheVulkanDeviceWarmsUpAndRecognisesATake) {
  EXPECT_TRUE(engine_starts_on_gpu(folder())) << "the model choice must expect the GPU";
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, ProbeFiles{folder(), gpu_start_});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display() << "\n" << log_.text();
  const WhisperEngine& engine = **loaded;
  EXPECT_EQ(engine.engine_id(), "whisper-vulkan") << log_.text();
  EXPECT_EQ(engine.backend(), "vulkan");
  EXPECT_TRUE(logged("GPU device found: Vulkan0 (")) << log_.text();
  EXPECT_TRUE(logged("Whisper backend selected: vulkan [whisper-vulkan] (gpu=true, device=0)"));
  EXPECT_TRUE(logged("ms via vulkan"));
  // A finished GPU start leaves neither probe file.
  EXPECT_FALSE(fs::exists(folder() / kProbeGuardFile));
  EXPECT_FALSE(fs::exists(folder() / kGpuDisabledFile));

  const auto take = test::speech_or_synthetic("Please note the claim number.", 2.5);
  auto text = engine.transcribe(take);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_FALSE(text->empty());
  // A take keeps the whole window on a GPU: its encoder is quick there.
  EXPECT_TRUE(engine.on_gpu());
  ASSERT_TRUE(engine.transcribe_take(take, nullptr, nullptr).has_value());
  EXPECT_FALSE(logged("Encoder sized to the take")) << log_.text();
  EXPECT_EQ(errors(), "");
}

TEST_F(VulkanEngineTest, AGpuStartThatCrashesKeepsTheNextLaunchOnTheCpu) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The process dies inside the library's GPU start, as soon as the guard is written: its line whole,
  // not only the file made.
  const auto crash_during_gpu_start = [this] {
    std::thread watcher([this] {
      while (!read_file(folder() / kProbeGuardFile).ends_with('\n')) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::abort();
    });
    watcher.detach();
    (void)load_whisper_engine(FW_TINY_MODEL_PATH, ProbeFiles{folder(), gpu_start_});
    std::_Exit(0);
  };
  EXPECT_EXIT(crash_during_gpu_start(), ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(read_file(folder() / kProbeGuardFile), "probing vulkan\n");
  EXPECT_FALSE(engine_starts_on_gpu(folder())) << "the model choice must expect the CPU";

  auto next = load_whisper_engine(FW_TINY_MODEL_PATH, ProbeFiles{folder(), gpu_start_});
  ASSERT_TRUE(next.has_value()) << next.error().display();
  EXPECT_EQ((*next)->engine_id(), "whisper-cpu");
  EXPECT_EQ(read_file(folder() / kGpuDisabledFile), std::string(kUnfinishedProbeText));
  EXPECT_FALSE(fs::exists(folder() / kProbeGuardFile));
  EXPECT_TRUE(logged("Whisper backend selected: cpu [whisper-cpu] (gpu=false, device=0)"));
}

TEST_F(VulkanEngineTest, WithoutAVulkanDeviceTheCpuServesWithoutAnError) {
  // A driver list naming no driver: the Vulkan back end loads and finds no device.
  const fs::path empty_drivers = temp_.path() / "no-driver.json";
  ::setenv("VK_DRIVER_FILES", empty_drivers.c_str(), 1);
  ::setenv("VK_ICD_FILENAMES", empty_drivers.c_str(), 1);
  EXPECT_FALSE(engine_starts_on_gpu(folder()));
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, ProbeFiles{folder(), gpu_start_});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  EXPECT_EQ((*loaded)->engine_id(), "whisper-cpu");
  EXPECT_TRUE(logged("No GPU back end on this machine; the CPU serves recognition")) << log_.text();
  EXPECT_FALSE(fs::exists(folder() / kProbeGuardFile));
  EXPECT_FALSE(fs::exists(folder() / kGpuDisabledFile));
  EXPECT_EQ(errors(), "");
}

}  // namespace
}  // namespace ferrowhistle::whisper
