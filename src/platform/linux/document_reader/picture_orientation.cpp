/*
 * Reads the orientation number from a file's EXIF data, and applies such a number to a decoded
 * picture with one or two leptonica operations. The two functions do not call each other; the
 * number passes through the caller. The stored picture is left unchanged, and the caller owns the
 * new one.
 */
#include "platform/linux/document_reader/picture_orientation.h"

#include <libexif/exif-data.h>

#include <memory>

#include "platform/linux/document_reader/leptonica_pix.h"

namespace ferrowhistle::platform {
namespace {

struct ExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The direction values pixRotate90 takes.
constexpr int kClockwise = 1;
constexpr int kCounterClockwise = -1;

}  // namespace

int exif_orientation(const std::filesystem::path& path) {
  const std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new_from_file(path.c_str()));
  if (!data) return 1;
  ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->data == nullptr) {
    return 1;
  }
  // The EXIF block states its own byte order. Read the wrong way round, 6 would become 1536 and
  // fall back to 1 below.
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

Pix* oriented(Pix* stored, int orientation) {
  switch (orientation) {
    case 2:
      return pixFlipLR(nullptr, stored);
    case 3:
      return pixRotate180(nullptr, stored);
    case 4:
      return pixFlipTB(nullptr, stored);
    case 5: {  // transposed: a quarter turn clockwise, then mirrored
      const PixPtr turned(pixRotate90(stored, kClockwise));
      return turned ? pixFlipLR(nullptr, turned.get()) : nullptr;
    }
    case 6:
      return pixRotate90(stored, kClockwise);
    case 7: {  // transversed: a quarter turn counter-clockwise, then mirrored
      const PixPtr turned(pixRotate90(stored, kCounterClockwise));
      return turned ? pixFlipLR(nullptr, turned.get()) : nullptr;
    }
    case 8:
      return pixRotate90(stored, kCounterClockwise);
    // Covers 1 and values outside 1 to 8, so the caller gets a picture of its own here too.
    default:
      return pixCopy(nullptr, stored);
  }
}

}  // namespace ferrowhistle::platform
