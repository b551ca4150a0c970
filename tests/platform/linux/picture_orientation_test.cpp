// Pictures taken with the camera turned: JPEG files with an EXIF orientation and TIFF files with an
// orientation tag, made here in each of the eight orientations, read upright.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <libexif/exif-data.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/document_reader/leptonica_picture_reader.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// The picture as it should look: 60 wide, 40 high, dark in the top-left corner only.
constexpr int kWidth = 60;
// Unlike sides make a picture whose width and height were swapped show up by its size alone.
constexpr int kHeight = 40;
// Off centre on purpose: a wrong turn or mirroring moves the patch to another corner or swaps the
// sides. Orientation 5 read as stored keeps the corner, and only the size gives it away.
bool dark_when_upright(int x, int y) { return x < 20 && y < 14; }

struct Stored {
  int width;
  int height;
  // The w and h passed in are the stored sides, not the upright ones.
  std::function<std::pair<int, int>(int x, int y, int w, int h)> where;  // upright (x, y) → stored
};

// Where each upright pixel lies in the stored picture, by orientation (1 to 8).
Stored stored_layout(int orientation) {
  // Orientations 5 to 8 lie on their side, so the 60 by 40 picture is stored 40 wide and 60 high.
  const bool turned = orientation >= 5;
  const int w = turned ? kHeight : kWidth;
  const int h = turned ? kWidth : kHeight;
  // For orientation 6, stored 40 by 60, upright (0, 0) goes to (0, 59), the bottom left; for 8 it
  // goes to (39, 0), the top right.
  switch (orientation) {
    case 2:
      return {w, h, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }};
    case 3:
      return {w, h, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }};
    case 4:
      return {w, h, [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }};
    case 5:
      return {w, h, [](int x, int y, int, int) { return std::pair{y, x}; }};
    case 6:
      return {w, h, [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }};
    case 7:
      return {w, h, [](int x, int y, int w, int h) { return std::pair{w - 1 - y, h - 1 - x}; }};
    case 8:
      return {w, h, [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }};
    default:
      return {w, h, [](int x, int y, int, int) { return std::pair{x, y}; }};
  }
}

// The caller owns the returned Pix and destroys it.
Pix* stored_picture(int orientation) {
  const Stored layout = stored_layout(orientation);
  Pix* pix = pixCreate(layout.width, layout.height, 8);
  // All bits set is white at 8 bits a pixel, so only the dark pixels need to be placed.
  pixSetAll(pix);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!dark_when_upright(x, y)) continue;
      const auto [sx, sy] = layout.where(x, y, layout.width, layout.height);
      pixSetPixel(pix, sx, sy, 0);
    }
  }
  return pix;
}

// The EXIF block (with its "Exif" header) stating `orientation`.
std::vector<unsigned char> exif_block(int orientation) {
  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
  ExifEntry* entry = exif_entry_new();
  // The entry must be in its directory before it is initialized: libexif finds the byte order
  // through the parent and does nothing without one.
  exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
  exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
  // The directory holds its own reference, so this gives up only ours.
  exif_entry_unref(entry);
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &bytes, &size);
  std::vector<unsigned char> block(bytes, bytes + size);
  free(bytes);
  exif_data_unref(data);
  return block;
}

// A JPEG of the stored picture with an APP1 EXIF segment right after the start marker.
void write_jpeg(const fs::path& path, Pix* pix, int orientation) {
  ASSERT_EQ(pixWriteJpeg(path.c_str(), pix, 95, 0), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), {}};
  in.close();
  const std::vector<unsigned char> exif = exif_block(orientation);
  // A JPEG segment's length counts its own two bytes but not the marker, high byte first: a
  // 300-byte block gives 302, written 01 2E.
  const std::size_t length = exif.size() + 2;
  std::vector<unsigned char> segment{0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length & 0xFF)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  // The first two bytes are the start marker, which must stay in front.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
}

void write_tiff(const fs::path& path, Pix* pix, int orientation) {
  // The three arrays run in parallel: tag, value and type at the same index belong together.
  Numa* tags = numaCreate(1);
  numaAddNumber(tags, 274);  // Orientation
  Sarray* values = sarrayCreate(1);
  sarrayAddString(values, std::to_string(orientation).c_str(), L_COPY);
  Sarray* types = sarrayCreate(1);
  sarrayAddString(types, "l_uint16", L_COPY);
  ASSERT_EQ(pixWriteTiffCustom(path.c_str(), pix, IFF_TIFF_ZIP, "w", tags, values, types, nullptr), 0);
  numaDestroy(&tags);
  sarrayDestroy(&values);
  sarrayDestroy(&types);
}

// Whether the picture read back is the upright one: its size, the dark corner and three light ones.
void expect_upright(const fs::path& path, const std::string& what) {
  LeptonicaPictureReader reader;
  const auto file = reader.open(path);
  ASSERT_TRUE(file) << what;
  // The limit of 1000 is far above both sides, and the picture must still come back 60 by 40, not
  // enlarged.
  const auto image = file->thumbnail(0, 1000);
  ASSERT_TRUE(image) << what;
  ASSERT_EQ(image->width, kWidth) << what;
  ASSERT_EQ(image->height, kHeight) << what;
  // One byte per pixel, row after row without padding. The threshold of 128 leaves room for JPEG's
  // small changes to black and white.
  const auto dark = [&](int x, int y) { return image->pixels[static_cast<std::size_t>(y) * kWidth + x] < 128; };
  EXPECT_TRUE(dark(8, 6)) << what;
  EXPECT_FALSE(dark(kWidth - 8, 6)) << what;
  EXPECT_FALSE(dark(8, kHeight - 6)) << what;
  EXPECT_FALSE(dark(kWidth - 8, kHeight - 6)) << what;
}

TEST(PictureOrientationTest, JpegAndTiffPicturesAreReadUprightInEachOrientation) {
  test::TempFolder folder;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    Pix* pix = stored_picture(orientation);
    const fs::path jpeg = folder.path() / ("photo-" + std::to_string(orientation) + ".jpg");
    const fs::path tiff = folder.path() / ("scan-" + std::to_string(orientation) + ".tif");
    write_jpeg(jpeg, pix, orientation);
    write_tiff(tiff, pix, orientation);
    // Both files are written by now, so the reading below depends on them alone.
    pixDestroy(&pix);
    expect_upright(jpeg, "JPEG, orientation " + std::to_string(orientation));
    expect_upright(tiff, "TIFF, orientation " + std::to_string(orientation));
  }
}

// The pixels are stored upright here, so reading them as stored is what passes. 65535 is the
// largest value the 16-bit tag can hold.
TEST(PictureOrientationTest, AnOrientationOutsideTheEightIsReadAsStored) {
  test::TempFolder folder;
  for (const int orientation : {0, 9, 65535}) {
    Pix* pix = stored_picture(1);
    const fs::path jpeg = folder.path() / ("odd-" + std::to_string(orientation) + ".jpg");
    write_jpeg(jpeg, pix, orientation);
    pixDestroy(&pix);
    expect_upright(jpeg, "JPEG, orientation " + std::to_string(orientation));
  }
}

}  // namespace
}  // namespace ferrowhistle::platform
