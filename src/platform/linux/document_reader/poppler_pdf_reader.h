#pragma once
// PDF files through poppler: the text layer per page and pages drawn for text recognition, which
// the recogniser given reads in this process.
#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

class PopplerPdfReader final : public PdfReader {
 public:
  // Without a recogniser no page can be recognised.
  explicit PopplerPdfReader(TextRecognizer* recognizer = nullptr) : recognizer_(recognizer) {}
  std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) override;

 private:
  TextRecognizer* recognizer_;
};

}  // namespace ferrowhistle::platform
