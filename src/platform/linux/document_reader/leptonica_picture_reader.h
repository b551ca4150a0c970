#pragma once
// Picture files through leptonica (PNG, JPEG, TIFF with all its pages) and HEIC/HEIF through
// libheif, each frame handed over grey and bounded in size.
#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

class LeptonicaPictureReader final : public PictureReader {
 public:
  std::unique_ptr<PictureFile> open(const std::filesystem::path& path) override;
};

}  // namespace ferrowhistle::platform
