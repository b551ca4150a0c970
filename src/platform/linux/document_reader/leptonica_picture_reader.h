#pragma once
// Picture files through leptonica (PNG, JPEG, TIFF with all its pages) and HEIC/HEIF through
// libheif, each frame handed over grey and bounded in size and read by the recogniser given in this
// process.
#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

class LeptonicaPictureReader final : public PictureReader {
 public:
  // Without a recogniser no frame can be recognised.
  explicit LeptonicaPictureReader(TextRecognizer* recognizer = nullptr) : recognizer_(recognizer) {}
  std::unique_ptr<PictureFile> open(const std::filesystem::path& path) override;

 private:
  TextRecognizer* recognizer_;
};

}  // namespace ferrowhistle::platform
