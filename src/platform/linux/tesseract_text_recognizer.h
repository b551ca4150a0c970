#pragma once
// Text recognition through tesseract with its English data, line by line.
#include <mutex>

#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

class TesseractTextRecognizer final : public TextRecognizer {
 public:
  std::expected<std::vector<RecognizedLine>, std::string> recognize(const GreyImage& image,
                                                                    const std::function<bool()>& cancelled) override;

 private:
  // One engine at a time: a tesseract instance is not safe to share between threads.
  std::mutex mutex_;
};

}  // namespace ferrowhistle::platform
