// A 4000 × 4000 noise picture and a PDF of 1,000 short pages, read as the document scan reads
// them: the calling process's resident memory, the time to an answer, and the time a cancel takes
// after 10 s of reading. "InHelper" is the program's arrangement (drawing and recognition in the
// reading helper); "InProgram" draws in the helper and recognises in the calling process, one
// recogniser per picture, as the program did before. An answer still missing after 120 s (or
// FW_BENCH_GIVE_UP_S seconds) is cancelled and counted as none (answered = 0). Run one benchmark per process
// (--benchmark_filter) for the peak to be its own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/linux/document_reader/child_document_readers.h"
#include "platform/linux/document_reader/tesseract_text_recognizer.h"
#include "services/doc_terms/document_readers.h"
#include "support/hostile_documents.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// With the variable unset the limit is 120 s. Otherwise atoi reads it, so "300" gives five
// minutes, and 0 makes the stopper in read() ask for a cancel at once.
std::chrono::seconds give_up() {
  const char* set = std::getenv("FW_BENCH_GIVE_UP_S");
  return std::chrono::seconds(set != nullptr ? std::atoi(set) : 120);
}
constexpr auto kCancelAfter = 10s;

// The former arrangement: the page or frame drawn in the helper, handed over and recognised here.
class RecognisedHere final : public PdfReader {
 public:
  // The child reader is borrowed, so it must outlive this wrapper; read() declares it first for
  // that reason.
  explicit RecognisedHere(ChildPdfReader& pdfs) : pdfs_(pdfs) {}
  std::unique_ptr<PdfDocument> open(const fs::path& path) override {
    auto inner = pdfs_.open(path);
    // A failed open stays null instead of being wrapped, because the wrappers below call through
    // inner without checking it.
    if (!inner) return nullptr;
    return std::make_unique<Document>(std::move(inner));
  }

  // Everything but recognize() goes straight to the helper's object. The struct is public because
  // PictureHere builds it too.
  struct Picture final : PictureFile {
    explicit Picture(std::unique_ptr<PictureFile> inner) : inner(std::move(inner)) {}
    int frame_count() override { return inner->frame_count(); }
    std::expected<GreyImage, FrameRefusal> thumbnail(int index, int side) override {
      return inner->thumbnail(index, side);
    }
    RecognizedText recognize(int index, int side, const std::function<bool()>& cancelled) override {
      // A new recogniser for each call, so its set-up and its memory count in every frame's
      // figures. Keeping one as a member would measure a different arrangement.
      TesseractTextRecognizer here;
      // Passing *this rather than calling inner->recognize() is what keeps recognition in this
      // process: a frame asked of this object comes from the helper through thumbnail() as a
      // finished grey image.
      return recognize_frame_here(*this, index, side, &here, cancelled);
    }
    std::unique_ptr<PictureFile> inner;
  };
  struct Page final : PdfPage {
    explicit Page(std::unique_ptr<PdfPage> inner) : inner(std::move(inner)) {}
    std::string text() override { return inner->text(); }
    double crop_width() override { return inner->crop_width(); }
    double crop_height() override { return inner->crop_height(); }
    int rotation() override { return inner->rotation(); }
    std::optional<GreyImage> render(int width, int height) override { return inner->render(width, height); }
    RecognizedText recognize(int width, int height, const std::function<bool()>& cancelled) override {
      TesseractTextRecognizer here;
      // As with Picture, the page handed over is this wrapper, so its size, rotation and drawing
      // are still the helper's answers while the text is recognised here.
      return recognize_page_here(*this, width, height, &here, cancelled);
    }
    std::unique_ptr<PdfPage> inner;
  };
  struct Document final : PdfDocument {
    explicit Document(std::unique_ptr<PdfDocument> inner) : inner(std::move(inner)) {}
    bool is_locked() override { return inner->is_locked(); }
    int page_count() override { return inner->page_count(); }
    std::unique_ptr<PdfPage> page(int index) override {
      auto page = inner->page(index);
      if (!page) return nullptr;
      // Pages must be wrapped as well. Returning the helper's page as it is would send recognize()
      // back to the helper, and the two arrangements would measure the same thing.
      return std::make_unique<Page>(std::move(page));
    }
    std::unique_ptr<PdfDocument> inner;
  };

 private:
  ChildPdfReader& pdfs_;
};

class PictureHere final : public PictureReader {
 public:
  explicit PictureHere(ChildPictureReader& pictures) : pictures_(pictures) {}
  std::unique_ptr<PictureFile> open(const fs::path& path) override {
    auto inner = pictures_.open(path);
    if (!inner) return nullptr;
    return std::make_unique<RecognisedHere::Picture>(std::move(inner));
  }

 private:
  ChildPictureReader& pictures_;
};

std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The six characters of "VmRSS:" are cut off, stoull skips the blanks and stops before "kB",
    // and the kernel's figure is in units of 1024 bytes: "VmRSS: 2048 kB" gives 2,097,152. Without
    // such a line the answer is 0.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

const fs::path& documents() {
  static test::TempFolder folder;
  // Both files are written on the first call, whichever one is asked for, and kept for the rest of
  // the process. The streams are temporaries, so each file is flushed and closed at the end of its
  // statement, before a reader can open it.
  static const bool made = [] {
    std::ofstream(folder.path() / "noise.png", std::ios::binary) << test::noise_png(4000);
    std::ofstream(folder.path() / "thousand.pdf", std::ios::binary) << test::short_pages_pdf(1000);
    return true;
  }();
  (void)made;
  return folder.path();
}

void read(benchmark::State& state, const char* name, bool in_helper, bool cancel) {
  // Making the documents belongs before the loop: it is neither timed nor part of the peak, which
  // is reset at the start of the iteration.
  const fs::path path = documents() / name;
  // Declared before the readers because their callbacks refer to it; locals are destroyed in
  // reverse order, so it outlives them.
  doc_terms::DocumentScanControl control;
  const Clock::duration stop_after = cancel ? Clock::duration(kCancelAfter) : Clock::duration(give_up());
  ChildPdfReader pdfs{{FW_DOCUMENT_READER, [&] { return control.cancel_requested(); }, {}}};
  ChildPictureReader pictures{{FW_DOCUMENT_READER, [&] { return control.cancel_requested(); }, {}}};
  RecognisedHere pdfs_here(pdfs);
  PictureHere pictures_here(pictures);
  // Both choices draw through the same two child readers, and only the place of recognition
  // differs. The struct receives addresses, so all four readers have to stay alive through the
  // loop.
  const doc_terms::DocumentReaders readers =
      in_helper ? doc_terms::DocumentReaders{&pdfs, &pictures} : doc_terms::DocumentReaders{&pdfs_here, &pictures_here};
  for (auto _ : state) {
    test::reset_peak_memory();
    const std::uint64_t before = resident_bytes();
    std::atomic<bool> done = false;
    std::atomic<std::int64_t> cancelled_at_ns = 0;
    const auto started = Clock::now();
    // Wakes about every 20 ms to see whether the answer is there or the time is up. A cancel can
    // therefore come slightly after the limit, but the wait is measured from the moment of the
    // request, not from the limit.
    std::thread stopper([&] {
      while (!done && Clock::now() - started < stop_after) std::this_thread::sleep_for(20ms);
      // The loop ends for either reason, so done is looked at again: a read that has just finished
      // is not counted as cancelled.
      if (done) return;
      // Stored before the request so that the measured wait covers all of the cancel. The value 0
      // is kept for "no cancel was asked for".
      cancelled_at_ns = (Clock::now() - started).count();
      control.request_cancel();
    });
    const bool pdf = fs::path(name).extension() == ".pdf";
    const auto result = pdf ? doc_terms::read_pdf_text(
                                  readers, path, [](auto, auto, auto) {}, control)
                            : doc_terms::read_image_text(
                                  readers, path, [](auto, auto, auto) {}, control);
    // Taken before the join, which may last up to one more sleep of the stopper and would
    // otherwise add to the answer time.
    const auto ended = (Clock::now() - started).count();
    // Must come before the join; otherwise the stopper would sleep on to its limit and then cancel
    // a read that is already over. After the join nothing writes cancelled_at_ns any more.
    done = true;
    stopper.join();
    const double seconds = static_cast<double>(ended) / 1e9;
    const bool was_cancelled = cancelled_at_ns.load() != 0;
    state.counters["answered_s"] = was_cancelled ? 0.0 : seconds;
    // With the cancel asked for at 10.00 s and the read back at 10.35 s this gives 0.35, and
    // answered_s is 0. Without a cancel it is the other way round.
    state.counters["cancel_took_s"] = was_cancelled ? static_cast<double>(ended - cancelled_at_ns.load()) / 1e9 : 0.0;
    state.counters["rss_before_MiB"] = static_cast<double>(before) / (1 << 20);
    state.counters["rss_peak_MiB"] = static_cast<double>(test::peak_memory_bytes()) / (1 << 20);
    // Read while the readers and the result still exist, so it includes whatever they hold in this
    // process.
    state.counters["rss_after_MiB"] = static_cast<double>(resident_bytes()) / (1 << 20);
    if (result) {
      state.counters["recognised"] = static_cast<double>(result->recognized);
      state.counters["unreadable"] = static_cast<double>(result->unreadable);
    } else {
      // A read that ends in an error has no page counts; its message becomes the row's label
      // instead.
      state.SetLabel(result.error());
    }
  }
}

// In these eight calls the first flag chooses where recognition runs and the second replaces the
// give-up limit with the fixed cancel time.
void BM_NoisePictureInHelper(benchmark::State& s) { read(s, "noise.png", true, false); }
void BM_NoisePictureInProgram(benchmark::State& s) { read(s, "noise.png", false, false); }
void BM_NoisePictureCancelInHelper(benchmark::State& s) { read(s, "noise.png", true, true); }
void BM_NoisePictureCancelInProgram(benchmark::State& s) { read(s, "noise.png", false, true); }
void BM_ThousandPagesInHelper(benchmark::State& s) { read(s, "thousand.pdf", true, false); }
void BM_ThousandPagesInProgram(benchmark::State& s) { read(s, "thousand.pdf", false, false); }
void BM_ThousandPagesCancelInHelper(benchmark::State& s) { read(s, "thousand.pdf", true, true); }
void BM_ThousandPagesCancelInProgram(benchmark::State& s) { read(s, "thousand.pdf", false, true); }

// One iteration, because read() overwrites its counters each time round and uses one control for
// the whole loop. Wall time is used since the helper's processor time is not in this process's own
// figure.
#define FW_ONCE(name) BENCHMARK(name)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
FW_ONCE(BM_NoisePictureInHelper);
FW_ONCE(BM_NoisePictureInProgram);
FW_ONCE(BM_NoisePictureCancelInHelper);
FW_ONCE(BM_NoisePictureCancelInProgram);
FW_ONCE(BM_ThousandPagesInHelper);
FW_ONCE(BM_ThousandPagesInProgram);
FW_ONCE(BM_ThousandPagesCancelInHelper);
FW_ONCE(BM_ThousandPagesCancelInProgram);

}  // namespace
}  // namespace ferrowhistle::platform
