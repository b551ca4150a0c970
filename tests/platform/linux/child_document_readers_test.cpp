// Hostile PDF files and pictures, made here, read through the helper process: each file answers
// its own sentence within its deadline, the helper's memory limit holds, the program's own memory
// does not grow with the file, and a cancel ends the reading at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "core/task_runtime.h"
#include "platform/child_process.h"
#include "platform/linux/document_reader/child_document_readers.h"
#include "platform/linux/document_reader/document_reading_protocol.h"
#include "platform/linux/document_reader/landlock.h"
#include "platform/linux/document_reader/private_file_view.h"
#include "services/doc_terms/document_readers.h"
#include "services/doc_terms/document_scan.h"
#include "support/hostile_documents.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::deflated;
using test::png_chunk;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kHelperMemory = 256ull << 20;
// The program holds at most one answer of the helper at a time; far below any of these files.
constexpr std::uint64_t kProgramGrowthBound = 64ull << 20;

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

// A one-page PDF drawing this compressed content stream.
std::string one_page_pdf(const std::string& stream) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n{}\nendstream", stream.size(), stream),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  return test::pdf_of_objects(objects);
}

// One page whose content stream inflates to a single string of `inflated` bytes.
std::string content_stream_bomb(std::size_t inflated) {
  return one_page_pdf(deflated("BT /F1 12 Tf 72 720 Td (", inflated, ") Tj ET"));
}

// One page of ordinary text, line after line.
std::string text_pdf(int lines) {
  std::string content = "BT /F1 10 Tf 12 TL 36 760 Td";
  for (int i = 0; i < lines; ++i) content += fmt::format(" (Claim {} filed with Harrowgate Mutual) '", i);
  return one_page_pdf(deflated(content + " ET"));
}

// An RGB picture of side × side pixels whose rows are all black: tiny on disk, gigabytes decoded.
std::string huge_png(std::uint32_t side, std::size_t rows_given) {
  std::string header;
  for (const std::uint32_t value : {htonl(side), htonl(side)}) header.append(reinterpret_cast<const char*>(&value), 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  const std::string rows(rows_given * (1 + 3 * std::size_t{side}), '\0');
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IDAT", deflated(rows)) + png_chunk("IEND", "");
}

class ChildDocumentReadersTest : public ::testing::Test {
 protected:
  static DocumentReaderLaunch launch(fs::path program, ReadingCancelled cancelled = nullptr,
                                     std::chrono::milliseconds deadline = 20s) {
    DocumentReaderLimits limits;
    limits.memory_bytes = kHelperMemory;
    limits.cpu_seconds = 60;
    limits.answer_deadline = deadline;
    return {std::move(program), std::move(cancelled), limits};
  }
  std::string pdf_answer(ChildPdfReader& pdfs, const fs::path& path) {
    doc_terms::DocumentReaders readers{&pdfs, nullptr};
    auto read = doc_terms::read_pdf_text(readers, path, ignore_, control_);
    if (!read) return read.error();
    return fmt::format("{} pages, {} unreadable", read->pages.size(), read->unreadable);
  }

  test::TempFolder folder_;
  doc_terms::DocumentScanControl control_;
  doc_terms::ReportPage ignore_ = [](std::uint64_t, std::uint64_t, bool) {};
};

TEST_F(ChildDocumentReadersTest, OnlyAnExecutableFileCountsAsTheHelper) {
  EXPECT_TRUE(document_reader_runs(FW_DOCUMENT_READER));
  // Built beside the program, where the program looks for it.
  EXPECT_EQ(fs::path(FW_DOCUMENT_READER), fs::path(FW_PROGRAM_FOLDER) / kDocumentReaderProgram);
  const fs::path plain = folder_.path() / "plain";
  write_file(plain, "#!/bin/sh\n");
  for (const fs::path& program : {fs::path(), folder_.path() / "missing", folder_.path(), plain}) {
    EXPECT_FALSE(document_reader_runs(program)) << program;
  }
}

TEST_F(ChildDocumentReadersTest, ContentStreamBombCostsTheHelperOnly) {
  const fs::path bomb = folder_.path() / "bomb.pdf";
  write_file(bomb, content_stream_bomb(300u << 20));
  ASSERT_LT(fs::file_size(bomb), 2u << 20);
  ChildPdfReader pdfs(launch(FW_DOCUMENT_READER));

  std::string answer;
  const auto started = Clock::now();
  const auto growth = test::peak_growth([&] { answer = pdf_answer(pdfs, bomb); });
#if defined(__SANITIZE_THREAD__)
  // A thread-checked helper has no memory limit (neither an address-space nor a resident one): the
  // answer's deadline ends it instead, and the file says it ran out of time.
  const std::string ended = "took too long to read";
  const auto allowed = 60s;
#else
  const std::string ended = "could not be read by text recognition";
  const auto allowed = 30s;
#endif
  EXPECT_EQ(answer, ended) << "its one page is unreadable";
  EXPECT_LT(Clock::now() - started, allowed) << "one answer's deadline of 20 s, and the helper's end";
  EXPECT_LT(growth, kProgramGrowthBound);

  // The reader goes on with the next file.
  const fs::path fine = folder_.path() / "fine.pdf";
  write_file(fine, text_pdf(20));
  EXPECT_EQ(pdf_answer(pdfs, fine), "1 pages, 0 unreadable");
}

TEST_F(ChildDocumentReadersTest, HugePictureIsRefusedForItsSizeAndCostsTheHelperOnly) {
  const fs::path picture = folder_.path() / "huge.png";
  write_file(picture, huge_png(30000, 200));
  ChildPictureReader pictures(launch(FW_DOCUMENT_READER));
  doc_terms::DocumentReaders readers{nullptr, &pictures};

  std::expected<doc_terms::DocPages, std::string> read;
  const auto started = Clock::now();
  const auto growth =
      test::peak_growth([&] { read = doc_terms::read_image_text(readers, picture, ignore_, control_); });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "is too large a picture to read (30000 \u00d7 30000 pixels; up to 50 million can be read)");
  EXPECT_LT(Clock::now() - started, 30s);
  EXPECT_LT(growth, kProgramGrowthBound);
}

// Stand-ins for a helper gone wrong: each is ended and its file answers as unopenable.
TEST_F(ChildDocumentReadersTest, HelperThatHangsFloodsOrNeverEndsALineIsEndedAtItsDeadline) {
  const fs::path pdf = folder_.path() / "any.pdf";
  write_file(pdf, text_pdf(1));
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"hangs", "exec sleep 600"},
      {"floods lines", "exec yes"},
      {"never ends a line", "exec cat /dev/zero"},
      {"promises a huge answer", "printf 'ok 99999999999\\n'; exec cat /dev/zero"},
      {"sends half an answer", "printf 'ok 100\\nshort'; exec sleep 600"},
  };
  for (const auto& stand_in : cases) {
    SCOPED_TRACE(stand_in.name);
    const fs::path program = folder_.path() / "helper.sh";
    write_script(program, stand_in.script);
    ChildPdfReader pdfs(launch(program, nullptr, 500ms));
    const auto started = Clock::now();
    std::string answer;
    const auto growth = test::peak_growth([&] { answer = pdf_answer(pdfs, pdf); });
    EXPECT_EQ(answer, "could not be opened");
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_LT(growth, kProgramGrowthBound);
  }
}

TEST_F(ChildDocumentReadersTest, CancelEndsTheHelperAtOnce) {
  const fs::path program = folder_.path() / "helper.sh";
  write_script(program, "exec sleep 600");
  const fs::path pdf = folder_.path() / "any.pdf";
  write_file(pdf, text_pdf(1));
  // The page's cancel comes while the helper is being waited for.
  int checks = 0;
  ChildPdfReader pdfs(launch(
      program, [&] { return ++checks > 3; }, 10min));
  const auto started = Clock::now();
  EXPECT_EQ(pdfs.open(pdf), nullptr);
  EXPECT_LT(Clock::now() - started, 3s);
}

// The page's cancel reaches a scan whose helper never answers: the scan ends at once, and the
// next scan may start right away.
TEST_F(ChildDocumentReadersTest, CancelledScanFreesTheScanSlotAtOnce) {
  const fs::path program = folder_.path() / "helper.sh";
  write_script(program, "exec sleep 600");
  const fs::path pdf = folder_.path() / "any.pdf";
  write_file(pdf, text_pdf(1));
  TaskRuntime runtime{1, 2};
  int checks = 0;
  ChildPdfReader pdfs(launch(
      program,
      [&] {
        if (++checks == 3) control_.request_cancel();
        return control_.cancel_requested();
      },
      10min));
  const doc_terms::DocumentScanWorker worker = [&](const std::vector<std::string>& paths,
                                                   const doc_terms::DocumentScanControl& control) {
    doc_terms::DocumentReaders readers{&pdfs, nullptr};
    const auto read = doc_terms::read_pdf_text(readers, paths.front(), ignore_, control);
    return std::expected<nlohmann::ordered_json, std::string>(
        nlohmann::ordered_json{{"cancelled", control.cancel_requested()}, {"read", read.has_value()}});
  };

  const auto started = Clock::now();
  const auto scanned = doc_terms::scan_documents(runtime, control_, {pdf.string()}, worker);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(*scanned, (nlohmann::ordered_json{{"cancelled", true}, {"read", false}}));
  EXPECT_LT(Clock::now() - started, 3s);
  EXPECT_TRUE(control_.try_start()) << "no scan holds the slot";
  control_.finish();
  runtime.stop();
}

// Text recognition runs in the helper: a picture that would keep it busy for minutes answers within
// the helper's bounds, at its page deadline or when its memory runs out first (which comes first
// depends on the machine's speed), and costs the program nothing.
TEST_F(ChildDocumentReadersTest, NoisePictureTakesTooLongAndCostsTheHelperOnly) {
  const fs::path picture = folder_.path() / "noise.png";
  write_file(picture, test::noise_png(4000));
  ChildPictureReader pictures(launch(FW_DOCUMENT_READER, nullptr, 3s));
  doc_terms::DocumentReaders readers{nullptr, &pictures};

  std::expected<doc_terms::DocPages, std::string> read;
  const auto started = Clock::now();
  const auto growth =
      test::peak_growth([&] { read = doc_terms::read_image_text(readers, picture, ignore_, control_); });
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error(), ::testing::AnyOf("took too long to read", "could not be read by text recognition"));
  EXPECT_LT(Clock::now() - started, 8s) << "the page deadline of 3 s, and the helper's end";
  EXPECT_LT(growth, kProgramGrowthBound);
}

// A cancel during recognition ends the helper at once, and the reader keeps what it had.
TEST_F(ChildDocumentReadersTest, CancelDuringRecognitionEndsItAtOnce) {
  const fs::path picture = folder_.path() / "noise.png";
  write_file(picture, test::noise_png(4000));
  std::atomic<bool> recognising = false;
  ChildPictureReader pictures(launch(
      FW_DOCUMENT_READER, [&] { return control_.cancel_requested(); }, 10min));
  doc_terms::DocumentReaders readers{nullptr, &pictures};
  const doc_terms::ReportPage report = [&](std::uint64_t, std::uint64_t, bool) { recognising = true; };

  std::optional<Clock::time_point> cancelled_at;
  std::thread canceller([&] {
    while (!recognising) std::this_thread::yield();
    cancelled_at = Clock::now();
    control_.request_cancel();
  });
  const auto read = doc_terms::read_image_text(readers, picture, report, control_);
  const auto answered = Clock::now();
  canceller.join();
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->pages.empty());
  ASSERT_TRUE(cancelled_at);
  EXPECT_LT(answered - *cancelled_at, 1s);
}

// Each page of a 1,000-page PDF is drawn and recognised; the file's deadline bounds them all, the
// pages read are kept and the rest are counted as unreadable.
TEST_F(ChildDocumentReadersTest, ThousandShortPagesEndAtTheFileDeadline) {
  const fs::path pdf = folder_.path() / "thousand.pdf";
  write_file(pdf, test::short_pages_pdf(1000));
  ASSERT_LT(fs::file_size(pdf), 400u << 10);
  // The deadline leaves room for a few pages at this machine's present speed (a loaded machine
  // can take seconds to start the helper and its recognition), and for far fewer than 1,000: one
  // page read alone is timed first.
  const fs::path one = folder_.path() / "one.pdf";
  write_file(one, test::short_pages_pdf(1));
  const auto one_started = Clock::now();
  {
    ChildPdfReader alone(launch(FW_DOCUMENT_READER));
    ASSERT_EQ(pdf_answer(alone, one), "1 pages, 0 unreadable");
  }
  const auto one_page = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - one_started);
  const auto file_deadline = std::max<std::chrono::milliseconds>(5s, 3 * one_page + 2s);

  auto limits = launch(FW_DOCUMENT_READER);
  limits.limits.file_deadline = file_deadline;
  ChildPdfReader pdfs(std::move(limits));
  doc_terms::DocumentReaders readers{&pdfs, nullptr};

  std::expected<doc_terms::DocPages, std::string> read;
  const auto started = Clock::now();
  const auto growth = test::peak_growth([&] { read = doc_terms::read_pdf_text(readers, pdf, ignore_, control_); });
  EXPECT_LT(Clock::now() - started, file_deadline + 10s) << "the file's deadline, and the helper's end";
  EXPECT_LT(growth, kProgramGrowthBound);
  ASSERT_TRUE(read) << read.error();
  EXPECT_GT(read->recognized, 0u) << "one page alone took " << one_page.count() << " ms";
  EXPECT_EQ(read->recognized + read->unreadable, 1000u);
  EXPECT_TRUE(read->timed_out) << "the sentence says the file took too long, as a page's deadline does";
}

// Recognised lines cross from the helper as they were, newlines and all; an answer that does not
// add up (as a helper taken over by its file might send) is no answer.
TEST(DocumentReadingProtocol, RecognisedLinesCrossWholeAndMalformedAnswersAreRefused) {
  const std::vector<RecognizedLine> lines = {{"Claim 7 filed\n", 0.5f}, {"", std::nullopt}, {"two\nlines", 1.0f}};
  const auto decoded = document_reading::decode_recognized(document_reading::encode_recognized(lines));
  ASSERT_TRUE(decoded && *decoded);
  ASSERT_EQ((*decoded)->size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ((**decoded)[i].text, lines[i].text);
    EXPECT_EQ((**decoded)[i].confidence, lines[i].confidence);
  }
  using Kind = ReadingFailure::Kind;
  for (const Kind kind : {Kind::NotDrawn, Kind::RecognitionFailed}) {
    const auto failure =
        document_reading::decode_recognized(document_reading::encode_recognized(std::unexpected(ReadingFailure{kind})));
    ASSERT_TRUE(failure && !*failure);
    EXPECT_EQ(failure->error().kind, kind);
  }
  const auto too_large = document_reading::decode_recognized("too-large 30000 20000");
  ASSERT_TRUE(too_large && !*too_large);
  EXPECT_EQ(too_large->error().width, 30000);
  for (const std::string_view malformed :
       {"lines 2\n- 3\nabc\n", "lines 1\n- 9\nabc\n", "lines 1\n- 3\nabc", "lines 1\n- 3\nabc\nmore", "lines x\n",
        "lines 1\nsure 3\nabc\n", "lines 1\n-3\nabc\n", "ok", ""}) {
    EXPECT_FALSE(document_reading::decode_recognized(malformed)) << malformed;
  }
}

// The helper's confinement, tried call by call by a program that confines itself the same way and
// then acts as code taken over by a hostile file would: no sockets, no programs started, no
// process made, no file opened for writing, no tracing, no signal to the program (not even one the
// kernel would send for a descriptor of the helper's); nothing of the program that started it (its
// memory, its environment, its limits, processors or priority) and no file of the user's. Its one
// document, the system's libraries, its own limits and threads still work. Tried as the kernel is,
// and once more with Landlock made unavailable: then the private view of the file system keeps the
// program's /proc entries and the user's files closed, where user namespaces are allowed (as root,
// which CI runs as, only the view does: root may read a non-dumpable program's memory).
TEST_F(ChildDocumentReadersTest, ConfinedHelperIsRefusedEachForbiddenCall) {
  const fs::path document = folder_.path() / "claim.pdf";
  write_file(document, text_pdf(3));
  const fs::path home_file = folder_.path() / "home" / "notes.txt";
  fs::create_directories(home_file.parent_path());
  write_file(home_file, "policy 4471 dictated notes");
  rlimit limit_before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_before), 0);
  cpu_set_t processors_before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof processors_before, &processors_before), 0);
  // A signal that reached this process through a descriptor of the helper's is counted, not fatal.
  static std::atomic<int> signals_received = 0;
  struct sigaction counting {};
  counting.sa_handler = [](int) { signals_received.fetch_add(1); };
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGURG, &counting, &previous), 0);
  const bool views_allowed = private_file_views_allowed();

  for (const bool without_landlock : {false, true}) {
    SCOPED_TRACE(without_landlock ? "Landlock made unavailable" : "as the kernel is");
    signals_received = 0;
    // Started by this process, so that this process is the one it reaches for.
    ChildCommand command;
    command.arguments = {FW_FORBIDDEN_CALLS, folder_.path().string(), document.string(), home_file.string()};
    if (without_landlock) command.arguments.emplace_back("--without-landlock");
    auto tries = run_to_end(command);
    EXPECT_EQ(signals_received.load(), 0) << "the helper made the kernel signal the program";
    ASSERT_TRUE(tries) << tries.error();
    ASSERT_TRUE(tries->exit.success()) << tries->error_output;
    std::vector<std::string> lines;
    std::istringstream output(tries->output);
    for (std::string line; std::getline(output, line);) lines.push_back(line);
#if defined(__SANITIZE_THREAD__)
    // The thread checker's own thread, where it has started, keeps a process out of a user
    // namespace: the rest is checked against what the helper entered.
    const bool views = views_allowed && std::ranges::find(lines, "private-view yes") != lines.end();
#else
    const bool views = views_allowed;
#endif

    const bool files_confined = !without_landlock && landlock_version() > 0;
    const auto refused_if = [](bool closed) { return closed ? std::string(" refused") : std::string(" allowed"); };
    std::vector<std::string> expected = {files_confined ? "files-confined yes" : "files-confined no",
                                         views ? "private-view yes" : "private-view no",
                                         "socket-inet refused",
                                         "socket-unix refused",
                                         "socketpair refused",
                                         "exec refused",
                                         "fork refused",
                                         "open-for-writing refused",
                                         "open-for-reading-and-writing refused",
                                         "signal-another-process refused",
                                         "descriptor-owner-parent refused",
                                         "descriptor-owner-parent-thread refused",
                                         "descriptor-signal refused",
                                         "descriptor-async refused",
                                         "descriptor-lease refused",
                                         "folder-notices refused",
                                         "descriptor-flags allowed",
                                         "ioctl refused"};
#if !defined(__SANITIZE_ADDRESS__)
    expected.push_back("ptrace refused");
#endif
    expected.insert(
        expected.end(),
        {"read-parent-memory" + refused_if(files_confined || views),
         "read-parent-environment" + refused_if(files_confined || views), "read-parent-memory-directly refused",
         "read-home-file" + refused_if(files_confined || views), "examine-home-file" + refused_if(views),
         "limit-parent refused", "read-parent-limit refused", "pin-parent refused", "renice-parent refused",
         "schedule-parent refused", "parent-handle refused", "read-document allowed", "read-system-library allowed",
         "limit-self allowed", "pin-self allowed", "thread allowed", "NoNewPrivs:\t1", "Seccomp:\t2"});
    EXPECT_EQ(lines, expected);
    if (!files_confined && !views)
      std::cout << "Neither Landlock nor a private view here: file reads were not confined.\n";
    EXPECT_FALSE(fs::exists(folder_.path() / "written"));
  }
  ::sigaction(SIGURG, &previous, nullptr);
  rlimit limit_after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_after), 0);
  EXPECT_EQ(limit_after.rlim_cur, limit_before.rlim_cur);
  EXPECT_EQ(limit_after.rlim_max, limit_before.rlim_max);
  cpu_set_t processors_after;
  ASSERT_EQ(::sched_getaffinity(0, sizeof processors_after, &processors_after), 0);
  EXPECT_TRUE(CPU_EQUAL(&processors_after, &processors_before));
}

// The helper gets none of the program's environment, only what it needs.
TEST_F(ChildDocumentReadersTest, HelperStartsWithoutTheProgramsEnvironment) {
  ::setenv("FW_PROGRAM_ONLY", "secret", 1);
  const fs::path seen = folder_.path() / "environment.txt";
  const fs::path program = folder_.path() / "helper.sh";
  write_script(program, fmt::format("/usr/bin/env > '{}'; printf 'none\\n'", seen.string()));
  const fs::path pdf = folder_.path() / "any.pdf";
  write_file(pdf, text_pdf(1));
  ChildPdfReader pdfs(launch(program));
  EXPECT_EQ(pdfs.open(pdf), nullptr);
  ::unsetenv("FW_PROGRAM_ONLY");
  std::ifstream lines(seen);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('=')));
  std::erase_if(names, [](const std::string& name) {
    // Set by the shell of the stand-in itself, or by the sanitizer build.
    return name == "PWD" || name == "SHLVL" || name == "_" || name.ends_with("SAN_OPTIONS");
  });
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"OMP_THREAD_LIMIT", "OMP_WAIT_POLICY"}));
}

}  // namespace
}  // namespace ferrowhistle::platform
