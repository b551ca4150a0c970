#pragma once
// Document reading for tests: PDF files and pictures described by the test, keyed by path, and a
// recogniser that gives the answers the test queued, in call order.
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
};

struct MemoryPdfSpec {
  bool locked = false;
  // A page without a value cannot be taken from the file.
  std::vector<std::optional<MemoryPdfPageSpec>> pages;
};

class MemoryPdfReader final : public PdfReader {
 public:
  std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) override;
  void add(const std::filesystem::path& path, MemoryPdfSpec spec);
  // The pixel sizes pages were drawn at, in order.
  std::vector<std::pair<int, int>> rendered() const;
  // The page indexes whose text was taken, in order.
  std::vector<int> pages_read() const;

 private:
  friend class MemoryPdfDocument;
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, MemoryPdfSpec> files_;
  std::vector<std::pair<int, int>> rendered_;
  std::vector<int> pages_read_;
};

class MemoryPictureReader final : public PictureReader {
 public:
  std::unique_ptr<PictureFile> open(const std::filesystem::path& path) override;
  // A frame without a value cannot be decoded.
  void add(const std::filesystem::path& path, std::vector<std::optional<GreyImage>> frames);

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, std::vector<std::optional<GreyImage>>> files_;
};

class MemoryTextRecognizer final : public TextRecognizer {
 public:
  using Answer = std::expected<std::vector<RecognizedLine>, std::string>;
  std::expected<std::vector<RecognizedLine>, std::string> recognize(const GreyImage& image) override;
  void queue(Answer answer);
  // Given once the queue is empty.
  void set_default(Answer answer);
  int calls() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> queued_;
  Answer default_ = std::vector<RecognizedLine>{};
  int calls_ = 0;
};

}  // namespace ferrowhistle::platform
