// The runner script the program carries, run by the system python3 inside a stand-in runtime
// whose numpy, torch and pyannote.audio are the small stubs in stub_modules/.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/child_process.h"
#include "services/diarization/pyannote_engine.h"
#include "services/diarization/runner_copy.h"
#include "stand_in_package.h"
#include "support/temp_folder.h"

namespace ferrowhistle::diarization {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::ChildCommand;
using platform::ChildInput;
using platform::ChildOutput;
using platform::ChildProcess;
using platform::FinishedChild;
using platform::read_all_and_close;
using platform::run_to_end;
using platform::stderr_detail;

// getline drops the newline and adds no element for the one that ends the text, so "a\nb\n" gives
// two lines. A blank line in the middle is kept as an empty string, which is why the line counts
// below are exact.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A WAV file of the given sample width and channels holding `frames` (raw little-endian bytes).
void write_wav(const fs::path& path, int width, int channels, const std::string& frames) {
  ChildCommand command;
  // The samples travel as the last argument in hex, because a program argument cannot hold a zero
  // byte. That argument starts empty and is filled in below. The rate is fixed at 16000 frames a
  // second.
  command.arguments = {testing::kSystemPython.string(),
                       "-c",
                       "import sys, wave\n"
                       "w = wave.open(sys.argv[1], 'wb')\n"
                       "w.setnchannels(int(sys.argv[2])); w.setsampwidth(int(sys.argv[3])); w.setframerate(16000)\n"
                       "w.writeframes(bytes.fromhex(sys.argv[4])); w.close()\n",
                       path.string(),
                       std::to_string(channels),
                       std::to_string(width),
                       ""};
  static constexpr char kHex[] = "0123456789abcdef";
  // The byte must be unsigned: as a signed char, 0xc0 would be negative and the shift would index
  // before the start of kHex. Here 0xc0 gives 12, then 0, so "c0" is appended.
  for (const unsigned char byte : frames) {
    command.arguments.back() += kHex[byte >> 4];
    command.arguments.back() += kHex[byte & 15];
  }
  const auto made = run_to_end(command);
  // A fatal assertion leaves only this helper. The calling test is marked as failed but goes on.
  ASSERT_TRUE(made && made->exit.success());
}

// Each test gets its own virtual environment in a temporary folder: the system python3 behind a
// link, the stub modules as its site-packages and a fresh copy of the runner. A test talks to the
// stubs through two files in site-packages, the plan it writes and the record of calls it reads
// back.
class RunnerScriptTest : public ::testing::Test {
 protected:
  RunnerScriptTest() {
    const fs::path venv = temp_.path() / ".venv-pyannote4";
    fs::create_directories(venv / "bin");
    // Python looks for pyvenv.cfg one folder above the path it was started by, without following
    // the link. That makes this folder its environment, and the false setting below keeps
    // system-wide packages from being imported in place of the stubs.
    fs::create_symlink(testing::kSystemPython, python_);
    std::ofstream(venv / "pyvenv.cfg") << "home = " << testing::kSystemPython.parent_path().string()
                                       << "\ninclude-system-site-packages = false\n";
    // The site-packages path contains the interpreter's own version, such as python3.12, so the
    // interpreter is asked for it. It prints no newline, which would otherwise become part of the
    // folder name.
    ChildCommand version;
    version.arguments = {testing::kSystemPython.string(), "-c",
                         "import sys; print('python%d.%d' % sys.version_info[:2], end='')"};
    site_ = venv / "lib" / run_to_end(version).value().output / "site-packages";
    fs::create_directories(site_);
    fs::copy(fs::path(FW_SOURCE_DIR) / "tests/services/diarization/stub_modules", site_, fs::copy_options::recursive);
    runner_ = write_runner_copy(temp_.path() / "runner").value();
    // The default plan covers both merging and filtering. SPEAKER_00 has two turns 0.3 s apart,
    // which come out as one from 0 to 2000 ms. SPEAKER_07 speaks for only 0.29 s and is dropped,
    // while SPEAKER_01 is kept with 0.5 s. So four tracks become three filtered turns and two
    // merged ones.
    set_pipeline(
        {{"tracks",
          {{0.0, 1.0, "SPEAKER_00"}, {1.3, 2.0, "SPEAKER_00"}, {2.1, 2.39, "SPEAKER_07"}, {2.5, 3.0, "SPEAKER_01"}}},
         {"load_output", "loading noise"},
         {"call_output", "call noise"}});
  }

  // Each call replaces the whole plan, so keys of an earlier plan do not linger. The temporary
  // stream closes at the end of the statement, so the file is complete before the next child
  // starts.
  void set_pipeline(const json& plan) { std::ofstream(site_ / "pipeline.json") << plan.dump(); }
  // Returns the records in the order they were written, one JSON object a line, with the load of
  // the pipeline first. If the file does not exist the result is empty.
  std::vector<json> pipeline_calls() const {
    std::vector<json> out;
    std::ifstream in(site_ / "pipeline_calls.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  // A nonzero exit status is returned to the test as a normal result. Only a child that could not
  // be run at all ends the test here, through value().
  FinishedChild run(std::vector<std::string> arguments) {
    ChildCommand command;
    command.arguments = {python_.string(), runner_.string()};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return run_to_end(command).value();
  }

  test::TempFolder temp_;
  // Built from temp_, so it must stay declared after it.
  const fs::path python_ = temp_.path() / ".venv-pyannote4" / "bin" / "python";
  fs::path site_;
  fs::path runner_;
};

TEST_F(RunnerScriptTest, EngineGetsTurnsThroughTheRealRunner) {
  // The same runner copy serves as the package script and as the server script.
  PyannoteDiarizationEngine engine(python_, runner_, "cpu");
  engine.set_server_runner_script(runner_);
  engine.set_temp_folder(temp_.path());
  engine.set_deadlines({.startup = 30s, .reply = 30s, .one_shot = 30s, .poll = 10ms});
  const std::vector<float> samples(48000, 0.5f);
  engine.set_speaker_count(3);
  auto turns = engine.detect_speaker_turns(samples);
  ASSERT_TRUE(turns) << turns.error();
  ASSERT_EQ(turns->size(), 2u);
  EXPECT_EQ((*turns)[0].speaker, 1u);
  EXPECT_EQ((*turns)[0].end_ms, 2000u);
  EXPECT_EQ((*turns)[1].start_ms, 2500u);
  // Without a fixed count the request carries the range 1 to 6 instead of num_speakers, as the
  // last check of this test shows.
  engine.set_speaker_count(std::nullopt);
  ASSERT_TRUE(engine.detect_speaker_turns(samples));

  const auto calls = pipeline_calls();
  ASSERT_EQ(calls.size(), 3u);  // one load served both requests
  EXPECT_EQ(calls[0]["load"], "pyannote-community/speaker-diarization-community-1");
  EXPECT_EQ(calls[1]["kwargs"], json({{"num_speakers", 3}}));
  EXPECT_EQ(calls[1]["count"], 48000);
  EXPECT_EQ(calls[1]["samples"][0], 0.5);
  EXPECT_EQ(calls[2]["kwargs"], json({{"min_speakers", 1}, {"max_speakers", 6}}));
}

TEST_F(RunnerScriptTest, ServerAnswersEveryRequestAndEndsWithItsInput) {
  // The length is given because the literal contains zero bytes, at which a plain string
  // conversion would stop. The two stereo frames are (0x4000, 0), or (0.5, 0.0), and (0xc000,
  // 0xc000), or (-0.5, -0.5), which average to 0.25 and -0.5.
  write_wav(temp_.path() / "stereo.wav", 2, 2, std::string("\x00\x40\x00\x00\x00\xc0\x00\xc0", 8));
  // Unsigned 8-bit samples are centred on 128: 0x80 gives 0.0 and 0xc0 gives (192 - 128) / 128 =
  // 0.5.
  write_wav(temp_.path() / "eight.wav", 1, 1, std::string("\x80\xc0", 2));
  write_wav(temp_.path() / "wide.wav", 3, 1, std::string(6, '\0'));
  ChildCommand command;
  command.arguments = {python_.string(), runner_.string(), "--server", "--device", "auto"};
  command.input = ChildInput::Pipe;
  auto child = ChildProcess::spawn(command).value();
  // Six lines: a good request with spaces around it, a blank line, text that is not JSON, a
  // request without a path, the 8-bit file and the 24-bit file. The blank line gets no answer, and
  // a num_speakers of 0 counts as not given.
  const std::string requests = "  {\"audio_path\": \"" + (temp_.path() / "stereo.wav").string() +
                               "\", \"num_speakers\": 0, \"min_speakers\": 1, \"max_speakers\": 6}  \n"
                               "\n"
                               "not json\n"
                               "{\"num_speakers\": 2}\n"
                               "{\"audio_path\": \"" +
                               (temp_.path() / "eight.wav").string() +
                               "\"}\n"
                               "{\"audio_path\": \"" +
                               (temp_.path() / "wide.wav").string() + "\"}\n";
  ASSERT_TRUE(child.write_all(requests));
  // End of input is what makes the server finish. Without it the read below would wait for an end
  // of output that does not come.
  child.close_input();
  const auto lines = lines_of(read_all_and_close(child.take_output()));
  EXPECT_TRUE(child.wait()->success());

  // One ready line, five answers and two lines of pipeline noise. Noise from a call reaches
  // standard output in server mode, so whoever reads the answers has to pass over lines that are
  // not JSON.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], R"({"ready": true, "device": "cpu"})");  // no Metal back end here
  EXPECT_EQ(lines[1], "call noise");
  const json first = json::parse(lines[2]);
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["speaker_count"], 2);  // the 0.29 s speaker is not counted
  // Counted after the short speaker is dropped but before neighbouring turns are merged, so it is
  // 3 while only two turns are returned.
  EXPECT_EQ(first["filtered_turn_count"], 3);
  EXPECT_EQ(first["turns"], json::parse(R"([{"speaker": 1, "source": "SPEAKER_00", "start_ms": 0, "end_ms": 2000},
                                             {"speaker": 2, "source": "SPEAKER_01", "start_ms": 2500, "end_ms": 3000}])"));
  // Checked on the raw text, since a parsed json object sorts its keys and loses the order sent.
  EXPECT_TRUE(lines[2].starts_with(R"({"ok": true, "audio_path": )")) << lines[2];
  EXPECT_TRUE(json::parse(lines[3])["error"].get<std::string>().starts_with("Expecting value"));
  EXPECT_EQ(lines[4], R"({"ok": false, "error": "'audio_path'"})");
  EXPECT_EQ(lines[5], "call noise");
  EXPECT_EQ(json::parse(lines[6])["ok"], true);
  EXPECT_EQ(lines[7], R"({"ok": false, "error": "unsupported WAV sample width: 3 bytes"})");

  const auto calls = pipeline_calls();
  // One load and two calls: the 24-bit file is refused before it reaches the pipeline.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1]["kwargs"], json({{"min_speakers", 1}, {"max_speakers", 6}}));
  EXPECT_EQ(calls[1]["samples"], json({0.25, -0.5}));  // stereo averaged
  EXPECT_EQ(calls[2]["kwargs"], json::object());
  EXPECT_EQ(calls[2]["samples"], json({0.0, 0.5}));  // 8-bit read as unsigned
}

TEST_F(RunnerScriptTest, OneShotJsonAndTextModes) {
  // 32000 bytes at 2 bytes a frame are 16000 frames, exactly one second.
  write_wav(temp_.path() / "a.wav", 2, 1, std::string(32000, '\0'));
  const auto json_run = run({(temp_.path() / "a.wav").string(), "--num-speakers", "2", "--json"});
  ASSERT_TRUE(json_run.exit.success()) << json_run.error_output;
  const auto lines = lines_of(json_run.output);
  ASSERT_EQ(lines.size(), 1u) << json_run.output;  // noise of loading and diarizing went to stderr
  // ordered_json keeps the keys in the order written, which the comparison below depends on.
  const auto object = nlohmann::ordered_json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "audio_path", "duration_secs", "elapsed_secs", "device",
                                            "speaker_count", "filtered_turn_count", "merged_turn_count", "turns"}));
  EXPECT_EQ(object["duration_secs"], 1.0);
  EXPECT_EQ(object["merged_turn_count"], 2);
  EXPECT_NE(json_run.error_output.find("loading noise"), std::string::npos);
  EXPECT_NE(json_run.error_output.find("duration=1.00s samplerate=16000 channels=1"), std::string::npos);

  const auto text_run = run({(temp_.path() / "a.wav").string()});
  ASSERT_TRUE(text_run.exit.success());
  const auto text = lines_of(text_run.output);
  // Guards the negative offsets below. The tail is addressed from the end, so lines printed before
  // it do not matter.
  ASSERT_GE(text.size(), 5u);
  // The speech time is that of the merged turn, 2.00 s, so it includes the 0.3 s pause. The two
  // tracks alone would give 1.70 s.
  EXPECT_EQ(text.end()[-5], "speaker_1: turns=1 speech=2.00s source=SPEAKER_00");
  EXPECT_EQ(text.end()[-4], "speaker_2: turns=1 speech=0.50s source=SPEAKER_01");
  EXPECT_EQ(text.end()[-3], "turns:");
  EXPECT_EQ(text.end()[-2], "    0.00     2.00 speaker_1 source=SPEAKER_00");
  EXPECT_EQ(text.end()[-1], "    2.50     3.00 speaker_2 source=SPEAKER_01");
}

TEST_F(RunnerScriptTest, FailuresEndWithStatusTwoOrTheLastErrorLine) {
  const auto no_audio = run({});
  EXPECT_EQ(no_audio.exit.code, 2);
  EXPECT_EQ(stderr_detail(no_audio.error_output),
            "ferrowhistle_pyannote_runner.py: error: audio_path is required unless --server is used");

  // The load fails before the server announces itself, so standard output stays empty and the
  // reason is found only on standard error.
  set_pipeline({{"fail_load", true}});
  const auto not_loaded = run({"--server"});
  EXPECT_EQ(not_loaded.exit.code, 2);
  EXPECT_TRUE(not_loaded.output.empty());  // no ready line
  EXPECT_EQ(stderr_detail(not_loaded.error_output),
            "failed: pipeline did not load. If this is a gated Hugging Face model, accept the model terms and set "
            "HF_TOKEN.");

  // This plan no longer has fail_load, so loading succeeds and the error comes from the diarizing
  // call. The last line of the Python traceback is the detail that is picked out.
  set_pipeline({{"fail_call", "out of memory"}});
  write_wav(temp_.path() / "a.wav", 2, 1, std::string(2, '\0'));
  const auto failed = run({(temp_.path() / "a.wav").string(), "--json"});
  EXPECT_FALSE(failed.exit.success());
  EXPECT_EQ(stderr_detail(failed.error_output), "RuntimeError: out of memory");
}

}  // namespace
}  // namespace ferrowhistle::diarization
