/*
 * Serves PDF and picture files from specifications stored by path, with a scripted recognizer for
 * their text. Opening a path copies its specification and the reader's current recognizer pointer,
 * so later changes to the reader reach only files opened afterwards. PDF documents and pages write
 * what was asked of them back into the reader's logs under the reader's mutex, so the reader must
 * outlive them. The recognizers are not owned and must outlive the files that use them.
 */
#include "support/platform/memory_document_pictures.h"

#include <chrono>
#include <thread>

namespace ferrowhistle::platform {
namespace {

GreyImage blank_image(int width, int height) {
  // Widening before the multiplication matters: 50000 by 50000 is 2,500,000,000, more than a
  // 32-bit int holds.
  return GreyImage{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
}

// Refers to the reader's mutex and list of rendered sizes rather than copying them, so requests
// from several pages end up in one log.
class MemoryPdfPage final : public PdfPage {
 public:
  MemoryPdfPage(MemoryPdfPageSpec spec, std::mutex& mutex, std::vector<std::pair<int, int>>& rendered,
                TextRecognizer* recognizer)
      : spec_(std::move(spec)), mutex_(mutex), rendered_(rendered), recognizer_(recognizer) {}
  std::string text() override { return spec_.text; }
  double crop_width() override { return spec_.width; }
  double crop_height() override { return spec_.height; }
  int rotation() override { return spec_.rotation; }
  std::optional<GreyImage> render(int width, int height) override {
    std::lock_guard lock(mutex_);
    // The size asked for is logged even when the page cannot be drawn. The picture itself is
    // always 1 by 1, so a test checks sizes through the log and large requests cost no memory.
    rendered_.emplace_back(width, height);
    if (!spec_.drawable) return std::nullopt;
    return blank_image(1, 1);
  }
  RecognizedText recognize(int width, int height, const std::function<bool()>& cancelled) override {
    // A scripted failure ends the reading before the recognizer is involved, so it uses up no
    // queued answer.
    if (spec_.reading_failure) return std::unexpected(ReadingFailure{*spec_.reading_failure});
    return recognize_page_here(*this, width, height, recognizer_, cancelled);
  }

 private:
  MemoryPdfPageSpec spec_;
  std::mutex& mutex_;
  std::vector<std::pair<int, int>>& rendered_;
  TextRecognizer* recognizer_;
};

class MemoryPictureFile final : public PictureFile {
 public:
  MemoryPictureFile(std::vector<MemoryPictureReader::Frame> frames, TextRecognizer* recognizer)
      : frames_(std::move(frames)), recognizer_(recognizer) {}
  int frame_count() override { return static_cast<int>(frames_.size()); }
  // The size limit is ignored and the stored frame is returned as it is, be it a picture or a
  // refusal. An index outside the list, negative ones included, makes at() throw.
  std::expected<GreyImage, FrameRefusal> thumbnail(int index, int) override {
    return frames_.at(static_cast<std::size_t>(index));
  }
  RecognizedText recognize(int index, int max_side, const std::function<bool()>& cancelled) override {
    return recognize_frame_here(*this, index, max_side, recognizer_, cancelled);
  }

 private:
  std::vector<MemoryPictureReader::Frame> frames_;
  TextRecognizer* recognizer_;
};

}  // namespace

class MemoryPdfDocument final : public PdfDocument {
 public:
  MemoryPdfDocument(MemoryPdfSpec spec, MemoryPdfReader& reader, TextRecognizer* recognizer)
      : spec_(std::move(spec)), reader_(reader), recognizer_(recognizer) {}
  bool is_locked() override { return spec_.locked; }
  int page_count() override { return static_cast<int>(spec_.pages.size()); }
  std::unique_ptr<PdfPage> page(int index) override {
    {
      std::lock_guard lock(reader_.mutex_);
      // Logged before the outcome is known, so pages that turn out unreadable or too late are
      // listed as well.
      reader_.pages_read_.push_back(index);
    }
    // Running out of time is lasting: with the limit at 2, page 1 opens, page 2 does not, and
    // asking for page 1 again then fails too.
    if (spec_.out_of_time_at && index >= *spec_.out_of_time_at) out_of_time_ = true;
    const auto& page = spec_.pages.at(static_cast<std::size_t>(index));
    // Null has two causes, a page scripted as missing and lost time; out_of_time() tells them
    // apart.
    if (!page || out_of_time_) return nullptr;
    return std::make_unique<MemoryPdfPage>(*page, reader_.mutex_, reader_.rendered_, recognizer_);
  }
  bool out_of_time() override { return out_of_time_; }

 private:
  MemoryPdfSpec spec_;
  MemoryPdfReader& reader_;
  TextRecognizer* recognizer_;
  bool out_of_time_ = false;
};

std::unique_ptr<PdfDocument> MemoryPdfReader::open(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  // An unknown path gives null, in the same way as a file that cannot be opened.
  if (found == files_.end()) return nullptr;
  return std::make_unique<MemoryPdfDocument>(found->second, *this, recognizer_);
}

void MemoryPdfReader::add(const std::filesystem::path& path, MemoryPdfSpec spec) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(spec);
}

void MemoryPdfReader::recognize_with(TextRecognizer* recognizer) {
  std::lock_guard lock(mutex_);
  recognizer_ = recognizer;
}

std::vector<std::pair<int, int>> MemoryPdfReader::rendered() const {
  std::lock_guard lock(mutex_);
  return rendered_;
}

std::vector<int> MemoryPdfReader::pages_read() const {
  std::lock_guard lock(mutex_);
  return pages_read_;
}

std::unique_ptr<PictureFile> MemoryPictureReader::open(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  if (found == files_.end()) return nullptr;
  // The frames are copied, and unlike a PDF document the opened file keeps no reference to its
  // reader.
  return std::make_unique<MemoryPictureFile>(found->second, recognizer_);
}

void MemoryPictureReader::add(const std::filesystem::path& path, std::vector<Frame> frames) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(frames);
}

void MemoryPictureReader::recognize_with(TextRecognizer* recognizer) {
  std::lock_guard lock(mutex_);
  recognizer_ = recognizer;
}

std::expected<std::vector<RecognizedLine>, std::string> MemoryTextRecognizer::recognize(
    const GreyImage&, const std::function<bool()>& cancelled) {
  std::unique_lock lock(mutex_);
  // Counted before any waiting, so a test can see that a recognition has begun and then cancel it.
  ++calls_;
  // This mode comes before the queue, whose answers stay unused. The lock is released so that
  // calls() still works during the wait. The cancel function is polled every 5 ms; without one the
  // loop does not end.
  if (until_cancelled_) {
    // A recognition that only a cancel ends, as a very large picture would be.
    lock.unlock();
    while (!cancelled || !cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::unexpected(std::string("recognition stopped"));
  }
  // Queued answers are used once each, in order, and the default is repeated after them: with A
  // and B queued, four calls give A, B, default, default.
  if (queued_.empty()) return default_;
  Answer answer = std::move(queued_.front());
  queued_.pop_front();
  return answer;
}

void MemoryTextRecognizer::queue(Answer answer) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(answer));
}

void MemoryTextRecognizer::set_default(Answer answer) {
  std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

void MemoryTextRecognizer::run_until_cancelled() {
  std::lock_guard lock(mutex_);
  until_cancelled_ = true;
}

int MemoryTextRecognizer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace ferrowhistle::platform
