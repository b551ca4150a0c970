#pragma once
// Document reading for tests: PDF files and pictures described by the test, keyed by path, read by
// the recogniser the test gives them, and a recogniser that gives the answers the test queued, in
// call order.
#include <deque>
#include <map>
#include <mutex>

#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

struct MemoryPdfPageSpec {
  std::string text;
  double width = 612;
  double height = 792;
  int rotation = 0;
  bool drawable = true;
  // The page's recognition fails this way, as a helper's reading can, instead of asking the recogniser.
  std::optional<ReadingFailure::Kind> reading_failure = std::nullopt;
};

struct MemoryPdfSpec {
  bool locked = false;
  // A page without a value cannot be taken from the file.
  std::vector<std::optional<MemoryPdfPageSpec>> pages;
  // Taking this page runs out of the file's time, as a helper's reading can: from it on, no page
  // can be taken.
  std::optional<int> out_of_time_at = std::nullopt;
};

class MemoryPdfReader final : public PdfReader {
 public:
  std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) override;
  void add(const std::filesystem::path& path, MemoryPdfSpec spec);
  // What documents opened from now on recognise with; none at first.
  void recognize_with(TextRecognizer* recognizer);
  // The pixel sizes pages were drawn at, in order.
  std::vector<std::pair<int, int>> rendered() const;
  // The page indexes whose text was taken, in order.
  std::vector<int> pages_read() const;

 private:
  friend class MemoryPdfDocument;
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, MemoryPdfSpec> files_;
  TextRecognizer* recognizer_ = nullptr;
  std::vector<std::pair<int, int>> rendered_;
  std::vector<int> pages_read_;
};

class MemoryPictureReader final : public PictureReader {
 public:
  std::unique_ptr<PictureFile> open(const std::filesystem::path& path) override;
  using Frame = std::expected<GreyImage, FrameRefusal>;
  void add(const std::filesystem::path& path, std::vector<Frame> frames);
  // What files opened from now on recognise with; none at first.
  void recognize_with(TextRecognizer* recognizer);
  // A frame that cannot be decoded.
  static Frame unreadable() { return std::unexpected(FrameRefusal{}); }

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, std::vector<Frame>> files_;
  TextRecognizer* recognizer_ = nullptr;
};

class MemoryTextRecognizer final : public TextRecognizer {
 public:
  using Answer = std::expected<std::vector<RecognizedLine>, std::string>;
  std::expected<std::vector<RecognizedLine>, std::string> recognize(const GreyImage& image,
                                                                    const std::function<bool()>& cancelled) override;
  void queue(Answer answer);
  // Given once the queue is empty.
  void set_default(Answer answer);
  // From now on every recognition runs until it is cancelled.
  void run_until_cancelled();
  int calls() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> queued_;
  Answer default_ = std::vector<RecognizedLine>{};
  bool until_cancelled_ = false;
  int calls_ = 0;
};

}  // namespace ferrowhistle::platform
