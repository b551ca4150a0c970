#pragma once
// PDF files through poppler: the text layer per page and pages drawn for text recognition.
#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

class PopplerPdfReader final : public PdfReader {
 public:
  std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) override;
};

}  // namespace ferrowhistle::platform
