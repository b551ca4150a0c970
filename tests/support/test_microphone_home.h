#pragma once
// The suites' test microphone (tests/shell/test_microphone.c, named by FERROWHISTLE_TEST_MICROPHONE)
// as the system's default capture device, in a home of the test's own: a tone, kept in time as a
// sound card keeps it, that can be pulled out and plugged back as a USB headset.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace ferrowhistle::test {

class TestMicrophoneHome {
 public:
  TestMicrophoneHome() : home_("HOME", folder_.path().string()) {
    std::vector<std::int16_t> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.17));
    }
    std::ofstream(folder_.path() / "speech.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    plug_back();
    const char* plugin = std::getenv("FERROWHISTLE_TEST_MICROPHONE");
    std::ofstream(folder_.path() / ".asoundrc")
        << "pcm_type.test_microphone { lib \"" << (plugin != nullptr ? plugin : "") << "\" }\n"
        << "pcm.speech { type test_microphone file \"" << (folder_.path() / "speech.raw").string() << "\" plugged \""
        << plugged().string() << "\" }\n"
        << "pcm.!default { type plug slave { pcm \"speech\" } }\n";
  }

  // As a USB headset pulled out, and put back.
  void pull_out() const { std::filesystem::remove(plugged()); }
  void plug_back() const { std::ofstream(plugged()).put('\n'); }

 private:
  std::filesystem::path plugged() const { return folder_.path() / "plugged"; }

  TempFolder folder_;
  ScopedEnv home_;
};

}  // namespace ferrowhistle::test
