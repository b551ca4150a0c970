// A log that a fault floods: a line repeated is written once with its count, what outside
// libraries print on the error output comes in at a bounded rate, and a log file that cannot be
// rotated stops at its cap.
#include "core/repeated_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/error_output_lines.h"
#include "core/log_file_writer.h"
#include "core/log_record.h"
#include "support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace ferrowhistle::log;
using namespace std::chrono_literals;

namespace {

using Clock = RepeatedLines::Clock;

// What reaches the log for a run of records, each (target, level, message, seconds after the first).
struct Record {
  const char* target;
  int level;
  const char* message;
  double at;
};

std::vector<std::string> written(const std::vector<Record>& records) {
  RepeatedLines repeats;
  std::vector<std::string> out;
  const auto start = Clock::now();
  const auto at = [&](double seconds) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  for (const Record& record : records) {
    const auto step = repeats.next(record.target, record.level, record.message, at(record.at));
    if (step.summary) out.push_back(step.summary->target + ": " + step.summary->message);
    if (step.write) out.push_back(std::string(record.target) + ": " + record.message);
  }
  if (auto pending = repeats.pending()) out.push_back(pending->target + ": " + pending->message);
  return out;
}

TEST(RepeatedLinesTest, ALineRepeatedIsWrittenOnceWithItsCount) {
  const struct {
    const char* label;
    std::vector<Record> records;
    std::vector<std::string> expected;
  } cases[] = {
      {"repeats, then another line",
       {{"a", 3, "gone", 0}, {"a", 3, "gone", 0.1}, {"a", 3, "gone", 0.2}, {"b", 2, "next", 0.3}},
       {"a: gone", "a: The line above was repeated 2 more times.", "b: next"}},
      {"one repeat, counted in the singular",
       {{"a", 3, "gone", 0}, {"a", 3, "gone", 1}},
       {"a: gone", "a: The line above was repeated 1 more time."}},
      {"the same words at another level or from another logger are other lines",
       {{"a", 3, "x", 0}, {"a", 4, "x", 0}, {"b", 4, "x", 0}},
       {"a: x", "a: x", "b: x"}},
      {"lines that alternate are each written",
       {{"a", 3, "x", 0}, {"a", 3, "y", 0}, {"a", 3, "x", 0}},
       {"a: x", "a: y", "a: x"}},
      {"repeats that go on are counted every ten seconds",
       {{"a", 3, "gone", 0}, {"a", 3, "gone", 4}, {"a", 3, "gone", 9}, {"a", 3, "gone", 10}, {"a", 3, "gone", 15}},
       {"a: gone", "a: The line above was repeated 3 more times.", "a: The line above was repeated 1 more time."}},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.records), c.expected) << c.label;
}

// The four lines PortAudio printed 2,839,259 times in 50 s for a microphone pulled out: in bursts,
// at most two lines a second after the first fifty, the rest counted once the rate lets a line by.
TEST(ErrorOutputLinesTest, WhatALibraryPrintsInALoopComesInAtABoundedRate) {
  const std::string cycle =
      "Expression 'alsa_snd_pcm_start( stream->capture.pcm )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: "
      "2929\n"
      "Expression 'AlsaStart( stream, 0 )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3241\n"
      "Expression 'AlsaRestart( self )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3313\n"
      "Expression 'PaAlsaStream_HandleXrun( self )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3950\n";
  ErrorOutputLines lines;
  const auto start = ErrorOutputLines::Clock::now();
  std::vector<std::string> records;
  std::size_t bytes = 0;
  // Fifty seconds of it, read in pieces that cut lines anywhere.
  for (int tick = 0; tick < 5000; ++tick) {
    std::string piece;
    for (int i = 0; i < 140; ++i) piece += cycle;
    const auto now = start + std::chrono::milliseconds(10 * tick);
    for (std::size_t at = 0; at < piece.size(); at += 4093) {
      for (auto& record : lines.take(std::string_view(piece).substr(at, 4093), now)) records.push_back(record);
    }
  }
  for (auto& record : lines.rest(start + 50s)) records.push_back(record);
  for (const auto& record : records) bytes += record.size();
  EXPECT_LE(records.size(), 50U + 2 * 2 * 50 + 1);
  EXPECT_LT(bytes, 64U * 1024);
  EXPECT_EQ(records.front(), cycle.substr(0, cycle.find('\n')));
  EXPECT_TRUE(records.back().ends_with("of the error output left out")) << records.back();
}

TEST(ErrorOutputLinesTest, LinesAreCutToTheirBoundAndKeptWhole) {
  ErrorOutputLines lines;
  const auto now = ErrorOutputLines::Clock::now();
  std::vector<std::string> records = lines.take("first\r\nsec", now);
  for (auto& record : lines.take("ond\n\n" + std::string(3 * kMostLineBytes, 'x') + "\nlast", now)) {
    records.push_back(record);
  }
  for (auto& record : lines.rest(now)) records.push_back(record);
  ASSERT_EQ(records.size(), 4U);
  EXPECT_EQ(records[0], "first");
  EXPECT_EQ(records[1], "second");
  EXPECT_EQ(records[2], std::string(kMostLineBytes, 'x') + " [cut]");
  EXPECT_EQ(records[3], "last");
}

class LogFloodTest : public ::testing::Test {
 protected:
  ferrowhistle::test::TempFolder root_;
  const fs::path log_path_ = root_.path() / "logs" / "ferrowhistle.log";
};

// A million records of one line cost the file a line and its count.
TEST_F(LogFloodTest, AMillionRepeatsOfOneLineCostTheFileTwoRecords) {
  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0) << error.message();
  {
    LogFileWriter writer(log_path_, 0, fd, Colour::Off, -1);
    const spdlog::details::log_msg record(spdlog::source_loc{}, "ferrowhistle::services::audio", spdlog::level::err,
                                          "Audio stream error: the microphone was disconnected");
    for (int i = 0; i < 1'000'000; ++i) writer.log(record);
  }
  std::ifstream in(log_path_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[0].ends_with("Audio stream error: the microphone was disconnected")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("The line above was repeated 999999 more times.")) << lines[1];
}

// A folder that refuses the renames of the rotation (the older files are folders in the way here):
// the file stops at its cap instead of filling the disk.
TEST_F(LogFloodTest, AFileThatCannotBeRotatedStopsAtItsCap) {
  for (const int n : {1, 2}) {
    fs::create_directories(rotated_log_path(log_path_, n) / "in-the-way");
    std::ofstream(rotated_log_path(log_path_, n) / "in-the-way" / "file") << n;
  }
  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0) << error.message();
  LogFileWriter writer(log_path_, 0, fd, Colour::Off, -1);
  for (int i = 0; i < 40'000; ++i) {
    const spdlog::details::log_msg record(spdlog::source_loc{}, "ferrowhistle::app", spdlog::level::info,
                                          "record " + std::to_string(i) + std::string(1000, '.'));
    writer.log(record);
  }
  EXPECT_LE(fs::file_size(log_path_), kLogCapBytes + 1024);
  EXPECT_TRUE(fs::is_directory(rotated_log_path(log_path_, 1)));
}

// The program's error output taken into the log, in a program of its own (error_output_flood.cpp)
// that prints PortAudio's four lines `times` times and then ends at once: the log file's text, and
// the size of what reached the error output as it was.
struct Flooded {
  std::string logged;
  std::uintmax_t printed = 0;
};

Flooded flooded(const fs::path& folder, long times) {
  const fs::path log = folder / "logs" / ("flood-" + std::to_string(times) + ".log");
  const fs::path errors = folder / ("errors-" + std::to_string(times) + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string log_text = log.string();
  const std::string times_text = std::to_string(times);
  char* argv[] = {const_cast<char*>(FW_ERROR_OUTPUT_FLOOD), const_cast<char*>(log_text.c_str()),
                  const_cast<char*>(times_text.c_str()), nullptr};
  pid_t child = -1;
  EXPECT_EQ(posix_spawn(&child, FW_ERROR_OUTPUT_FLOOD, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(log);
  return {std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
          fs::exists(errors) ? fs::file_size(errors) : 0};
}

// A million lines as PortAudio printed them: the program is not held up, and what reaches the log
// and the error output as it was stays small.
TEST_F(LogFloodTest, WhatALibraryPrintsOnTheErrorOutputInALoopIsLoggedAtABoundedRate) {
  const Flooded flood = flooded(root_.path(), 250'000);
  EXPECT_LT(flood.printed, 64U * 1024) << "the error output as it was";
  EXPECT_LT(flood.logged.size(), 64U * 1024);
  EXPECT_NE(flood.logged.find("ferrowhistle::error_output] Expression 'alsa_snd_pcm_start"), std::string::npos)
      << flood.logged;
  EXPECT_NE(flood.logged.find("of the error output left out"), std::string::npos) << flood.logged;
}

// A few lines printed just before the program ends are in the log, and on the error output as it
// was: the pipe is read to its end at the exit.
TEST_F(LogFloodTest, WhatIsPrintedJustBeforeTheEndIsLogged) {
  const Flooded few = flooded(root_.path(), 1);
  EXPECT_NE(few.logged.find("ferrowhistle::error_output] Expression 'PaAlsaStream_HandleXrun"), std::string::npos)
      << few.logged;
  EXPECT_NE(few.logged.find("ferrowhistle::error_output] the last line before the end"), std::string::npos)
      << few.logged;
  EXPECT_GT(few.printed, 0U);
}

}  // namespace
