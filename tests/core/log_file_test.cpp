/*
 * Checks how the log file is opened, rotated and kept private, and how a record becomes text. The
 * file tests go through open_log_file, which rotates a full file before returning a descriptor,
 * then hand that descriptor to a LogFileWriter, which rotates again as it writes. The record tests
 * call format_record directly and compare whole lines. The last test joins the two, sending an
 * oversized record through the writer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/log_file_writer.h"
#include "core/log_record.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace ferrowhistle::log;

namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  static void write_file(const fs::path& path, std::size_t size, char fill) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
  }
  static unsigned mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  // Each generation is filled with its own letter, so one byte tells which file ended up under a
  // name.
  static char first_byte(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<char>(in.get());
  }

  ferrowhistle::test::TempFolder root_;
  // The Logs folder does not exist yet; write_file or open_log_file creates it.
  const fs::path log_path_ = root_.path() / "Logs" / "ferrowhistle.log";
};

TEST_F(LogFileTest, FileOfExactlyTheLimitRotatesAtOpenAndShiftsOlderCopies) {
  // A size equal to the limit already counts as full. The files shift by one: c moves to copy 1, b
  // to copy 2, and a is dropped.
  write_file(log_path_, kLogRotateBytes, 'c');
  write_file(rotated_log_path(log_path_, 1), 10, 'b');
  write_file(rotated_log_path(log_path_, 2), 10, 'a');
  ::chmod(log_path_.parent_path().c_str(), 0755);

  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0) << error.message();
  ::close(fd);

  EXPECT_EQ(fs::file_size(log_path_), 0u);
  EXPECT_EQ(first_byte(rotated_log_path(log_path_, 1)), 'c');
  EXPECT_EQ(first_byte(rotated_log_path(log_path_, 2)), 'b');
  // Opening also tightens a folder that was there before, here from 0755.
  EXPECT_EQ(mode(log_path_.parent_path()), 0700u);
  for (const auto& path : {log_path_, rotated_log_path(log_path_, 1), rotated_log_path(log_path_, 2)}) {
    EXPECT_EQ(mode(path), 0600u) << path;
  }
}

TEST_F(LogFileTest, FileOneByteBelowTheLimitRotatesOnTheFirstRecordAfterReachingIt) {
  write_file(log_path_, kLogRotateBytes - 1, 'x');
  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fs::exists(rotated_log_path(log_path_, 1)));

  // The second argument is the size the file already has, so counting starts one byte short of the
  // limit.
  LogFileWriter writer(log_path_, kLogRotateBytes - 1, fd, Colour::Off, -1);
  writer.write_log_record("a");  // reaches the limit, still in the old file
  EXPECT_EQ(fs::file_size(log_path_), kLogRotateBytes);
  EXPECT_FALSE(fs::exists(rotated_log_path(log_path_, 1)));

  // The limit is checked before a write, not after it. The new file holds exactly these two bytes,
  // since write_log_record adds no newline.
  writer.write_log_record("bc");  // rotates first
  EXPECT_EQ(fs::file_size(rotated_log_path(log_path_, 1)), kLogRotateBytes);
  EXPECT_EQ(fs::file_size(log_path_), 2u);
  EXPECT_EQ(writer.bytes_written(), 2u);
}

TEST_F(LogFileTest, RepeatedRotationKeepsAtMostThreePrivateFiles) {
  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0);
  LogFileWriter writer(log_path_, 0, fd, Colour::Off, -1);
  // Just over half the limit, so two chunks fill a file and the next one rotates. Nine chunks make
  // four rotations, enough for five files if none were dropped.
  const std::string chunk(kLogRotateBytes / 2 + 1, 'r');
  for (int i = 0; i < 9; ++i) writer.write_log_record(chunk);

  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(log_path_.parent_path())) {
    ++files;
    EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
  }
  EXPECT_EQ(files, 3u);
}

TEST(LogRecordTest, LayoutHasUtcSecondPaddedLevelTargetAndIndentedContinuations) {
  const auto time = std::chrono::system_clock::from_time_t(1772356502);  // 2026-03-01T09:15:02Z
  spdlog::details::log_msg record(time, spdlog::source_loc{}, "ferrowhistle::app", spdlog::level::info,
                                  "first line\nsecond line");
  // INFO is padded to the width of ERROR, and a continuation line is indented by four spaces so
  // that it cannot pass for a new record.
  EXPECT_EQ(format_record(record, Colour::Off),
            "[2026-03-01T09:15:02Z INFO  ferrowhistle::app] first line\n    second line\n");

  record.level = spdlog::level::err;
  record.payload = "boom";
  EXPECT_EQ(format_record(record, Colour::Off), "[2026-03-01T09:15:02Z ERROR ferrowhistle::app] boom\n");
  EXPECT_NE(format_record(record, Colour::On).find("\x1b["), std::string::npos);
}

TEST(LogRecordTest, OutsideTextStaysOneRecordOfBoundedSize) {
  const auto time = std::chrono::system_clock::from_time_t(1772356502);
  const std::string head = "[2026-03-01T09:15:02Z WARN  ferrowhistle::app] ";
  spdlog::details::log_msg record(time, spdlog::source_loc{}, "ferrowhistle::app", spdlog::level::warn,
                                  "language \"en\r[2026-03-01T09:15:03Z INFO  forged] \x1b[2J\x7f\tx\"");
  // Carriage return, escape and delete come out as visible text, while the tab is kept. The forged
  // header therefore stays inside the line it arrived in.
  EXPECT_EQ(format_record(record, Colour::Off),
            head + "language \"en\\r[2026-03-01T09:15:03Z INFO  forged] \\x1b[2J\\x7f\tx\"\n");

  // A page-supplied value of 1 MB: cut on a character boundary ("é" is two bytes).
  const std::string huge =
      "language " + std::string(kMaxMessageBytes - 10, 'a') + "\xc3\xa9" + std::string(1'000'000, 'b');
  // The payload is a view, so huge has to outlive the formatting.
  record.payload = huge;
  const std::string formatted = format_record(record, Colour::Off);
  // "language " and the a's fill kMaxMessageBytes - 1 bytes, so a cut at the full limit would
  // split the two-byte character. It is left out whole, and the note counts 1,000,002 bytes: its
  // two and the million b's.
  const std::size_t kept = kMaxMessageBytes - 1;
  EXPECT_EQ(formatted, head + huge.substr(0, kept) + fmt::format("... [{} more bytes cut]\n", huge.size() - kept));
}

TEST_F(LogFileTest, ASingleHugeRecordCannotPushTheFileFarPastItsLimit) {
  std::error_code error;
  const int fd = open_log_file(log_path_, error);
  ASSERT_GE(fd, 0) << error.message();
  LogFileWriter writer(log_path_, 0, fd, Colour::Off, -1);
  const std::string value(100 * 1024 * 1024, 'x');
  spdlog::details::log_msg record(spdlog::source_loc{}, "ferrowhistle::app", spdlog::level::info, value);
  // log takes the unformatted record, so the message is cut on the way to the file.
  writer.log(record);
  // Twice the message limit leaves room for the header and the note about the cut.
  EXPECT_LT(fs::file_size(log_path_), 2 * kMaxMessageBytes);
}

}  // namespace
