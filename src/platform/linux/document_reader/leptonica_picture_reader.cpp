/*
 * Opens a picture file and turns one frame at a time into a grey image, no longer on its longer
 * side than asked and turned as the file says. open() sends names ending in .heic or .heif to
 * libheif and lets leptonica tell the others by content, which gives a HeifFile or a
 * LeptonicaFile. Both check a frame's stated size before they decode it, then pass the decoded
 * picture to grey_thumbnail, the shared last step. A file that cannot be opened is a null pointer;
 * a frame that cannot be delivered is a FrameRefusal.
 */
#include "platform/linux/document_reader/leptonica_picture_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>

#include "platform/linux/document_reader/leptonica_pix.h"
#include "platform/linux/document_reader/picture_orientation.h"
#include "util/regular_file.h"
#include "util/text_case.h"

namespace ferrowhistle::platform {
namespace {

std::unexpected<FrameRefusal> unreadable() { return std::unexpected(FrameRefusal{}); }
// Carries the size the file states, so that the caller can tell how large the refused picture is.
std::unexpected<FrameRefusal> too_large(int width, int height) {
  return std::unexpected(FrameRefusal{FrameRefusal::Kind::TooLarge, width, height});
}

// The parameters are 64 bits wide so that int sides are widened before they are multiplied: 65536
// x 65536 is 4294967296, which a 32-bit int cannot hold.
std::int64_t pixels_of(std::int64_t width, std::int64_t height) { return width * height; }

// Grey at 8 bits, scaled down (never up) so that the longer side is at most max_side, then turned
// by the EXIF orientation.
std::expected<GreyImage, FrameRefusal> grey_thumbnail(Pix* source, int max_side, int orientation = 1) {
  // Callers pass on the result of a decode unchecked; a failed one arrives here as null.
  if (source == nullptr) return unreadable();
  PixPtr grey(pixConvertTo8(source, 0));
  if (!grey) return unreadable();
  const int width = static_cast<int>(pixGetWidth(grey.get()));
  const int height = static_cast<int>(pixGetHeight(grey.get()));
  const int longer = std::max(width, height);
  // Scaled before it is turned: a turn leaves the longer side as it is, and fewer pixels have to
  // be moved. With max_side 1000, a 4000 x 3000 picture is scaled by 0.25 to 1000 x 750, and
  // orientation 6 then makes it 750 x 1000.
  if (longer > max_side) {
    grey.reset(pixScale(grey.get(), static_cast<float>(max_side) / static_cast<float>(longer),
                        static_cast<float>(max_side) / static_cast<float>(longer)));
    if (!grey) return unreadable();
  }
  if (orientation != 1) {
    grey.reset(oriented(grey.get(), orientation));
    if (!grey) return unreadable();
  }
  // Width and height are read again here, since scaling and a quarter turn change them.
  GreyImage image{static_cast<int>(pixGetWidth(grey.get())), static_cast<int>(pixGetHeight(grey.get())), {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // Leptonica pads its rows to whole 32-bit words, while GreyImage has none between rows: a row
    // 750 wide takes 188 words (752 bytes) there and 750 bytes here. GET_DATA_BYTE also allows for
    // the byte order within a word.
    const l_uint32* line = pixGetData(grey.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(grey.get());
    for (int x = 0; x < image.width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
  }
  return image;
}

// Leptonica reports a TIFF's compression as part of the format, so one kind of file has several
// values. A value left out here would be read as a single picture, its page index ignored.
bool is_tiff_format(l_int32 format) {
  return format == IFF_TIFF || format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE || format == IFF_TIFF_G3 ||
         format == IFF_TIFF_G4 || format == IFF_TIFF_LZW || format == IFF_TIFF_ZIP || format == IFF_TIFF_JPEG;
}

// The file stays open while the picture is read, and leptonica reaches it under its descriptor's
// name: the checked regular file is what is decoded, whatever happens to its name meanwhile.
class LeptonicaFile final : public PictureFile {
 public:
  LeptonicaFile(regular_file::ReadableFile file, int frames, l_int32 format, int orientation,
                TextRecognizer* recognizer)
      : file_(std::move(file)),
        name_(file_.descriptor_path()),
        frames_(frames),
        format_(format),
        orientation_(orientation),
        recognizer_(recognizer) {}
  int frame_count() override { return frames_; }
  RecognizedText recognize(int index, int max_side, const std::function<bool()>& cancelled) override {
    return recognize_frame_here(*this, index, max_side, recognizer_, cancelled);
  }

  // The index matters only for TIFF; the other formats have one frame. Only the header is read at
  // first, so that an oversized picture is refused before memory is taken for its pixels.
  std::expected<GreyImage, FrameRefusal> thumbnail(int index, int max_side) override {
    l_int32 width = 0, height = 0, bits = 0, samples = 0, extra = 0, format = 0, colormap = 0;
    const bool tiff = is_tiff_format(format_);
    const l_ok header =
        tiff ? readHeaderTiff(name_.c_str(), index, &width, &height, &bits, &samples, &extra, &colormap, &format)
             : pixReadHeader(name_.c_str(), &format, &width, &height, &bits, &samples, &colormap);
    if (header != 0 || width <= 0 || height <= 0) return unreadable();
    if (format_ == IFF_JFIF_JPEG) {
      // JPEG decodes at a half, a quarter or an eighth of its size for the same cost fraction.
      int reduction = 1;
      while (reduction < 8 && pixels_of(width / reduction, height / reduction) > kMaxPicturePixels) reduction *= 2;
      if (pixels_of(width / reduction, height / reduction) > kMaxPicturePixels) return too_large(width, height);
      PixPtr pix(pixReadJpeg(name_.c_str(), 0, reduction, nullptr, 0));
      return grey_thumbnail(pix.get(), max_side, orientation_);
    }
    if (pixels_of(width, height) > kMaxPicturePixels) return too_large(width, height);
    PixPtr pix(tiff ? pixReadTiff(name_.c_str(), index) : pixRead(name_.c_str()));
    return grey_thumbnail(pix.get(), max_side, orientation_);
  }

 private:
  // Declared before name_, and must stay so: members are initialised in this order, and name_ is
  // taken from file_ after the descriptor has moved in.
  regular_file::ReadableFile file_;
  std::string name_;
  int frames_;
  l_int32 format_;
  int orientation_;
  // Not owned: the recogniser, when given, must outlive the files opened with it.
  TextRecognizer* recognizer_;
};

// Owns the context and frees it at the end. Frame numbers are positions in ids_, the top-level
// images' own identifiers, which need not run from zero.
class HeifFile final : public PictureFile {
 public:
  HeifFile(heif_context* context, TextRecognizer* recognizer) : context_(context), recognizer_(recognizer) {
    ids_.resize(static_cast<std::size_t>(heif_context_get_number_of_top_level_images(context_)));
    heif_context_get_list_of_top_level_image_IDs(context_, ids_.data(), static_cast<int>(ids_.size()));
  }
  ~HeifFile() override { heif_context_free(context_); }
  int frame_count() override { return static_cast<int>(ids_.size()); }
  RecognizedText recognize(int index, int max_side, const std::function<bool()>& cancelled) override {
    return recognize_frame_here(*this, index, max_side, recognizer_, cancelled);
  }
  std::expected<GreyImage, FrameRefusal> thumbnail(int index, int max_side) override {
    heif_image_handle* handle = nullptr;
    // An index outside the list throws from at() before any handle is taken.
    if (heif_context_get_image_handle(context_, ids_.at(static_cast<std::size_t>(index)), &handle).code !=
        heif_error_Ok) {
      return unreadable();
    }
    const int stated_width = heif_image_handle_get_width(handle);
    const int stated_height = heif_image_handle_get_height(handle);
    // Checked before decoding, as in LeptonicaFile, but with no reduced decoding to fall back on.
    // The handle is released on this way out as well as after the decode.
    if (pixels_of(stated_width, stated_height) > kMaxPicturePixels) {
      heif_image_handle_release(handle);
      return too_large(stated_width, stated_height);
    }
    heif_image* image = nullptr;
    // Decoding applies the file's rotation and mirroring.
    const heif_error decoded =
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    heif_image_handle_release(handle);
    if (decoded.code != heif_error_Ok) return unreadable();
    int stride = 0;
    const std::uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    // Stays null when the decoded image has no usable plane; grey_thumbnail then reports the frame
    // as unreadable, and the image is still released below.
    PixPtr pix(data != nullptr && width > 0 && height > 0 ? pixCreate(width, height, 32) : nullptr);
    if (pix) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Rows are stride bytes apart, which may be more than width * 3, so each row's start is
          // worked out from the stride.
          const std::uint8_t* rgb = data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 3;
          pixSetRGBPixel(pix.get(), x, y, rgb[0], rgb[1], rgb[2]);
        }
      }
    }
    heif_image_release(image);
    // No orientation is passed: the decoder has already turned the picture, and a second turn
    // would undo or distort that.
    return grey_thumbnail(pix.get(), max_side);
  }

 private:
  heif_context* context_;
  TextRecognizer* recognizer_;
  std::vector<heif_item_id> ids_;
};

// Goes by the name alone, in either case of letters, so .HEIC counts too.
bool is_heif_name(const std::filesystem::path& path) {
  const std::string extension = text::ascii_lowercase(path.extension().string());
  return extension == ".heic" || extension == ".heif";
}

std::unique_ptr<PictureFile> open_heif(const regular_file::ReadableFile& file, TextRecognizer* recognizer) {
  heif_context* context = heif_context_alloc();
  // The library reads the whole file when the context is made; the descriptor may close after.
  if (heif_context_read_from_file(context, file.descriptor_path().c_str(), nullptr).code != heif_error_Ok) {
    heif_context_free(context);
    return nullptr;
  }
  return std::make_unique<HeifFile>(context, recognizer);
}

}  // namespace

std::unique_ptr<PictureFile> LeptonicaPictureReader::open(const std::filesystem::path& path) {
  auto opened = regular_file::open_regular_file(path);
  if (!opened) return nullptr;
  if (is_heif_name(path)) return open_heif(*opened, recognizer_);
  FILE* file = std::fopen(opened->descriptor_path().c_str(), "rb");
  if (file == nullptr) return nullptr;
  l_int32 format = IFF_UNKNOWN;
  const bool known = findFileFormatStream(file, &format) == 0 && format != IFF_UNKNOWN;
  l_int32 frames = known ? 1 : 0;
  if (known && is_tiff_format(format)) {
    rewind(file);
    // A TIFF whose pages cannot be counted still opens, with no frames.
    if (tiffGetCount(file, &frames) != 0) frames = 0;
  }
  std::fclose(file);
  if (!known) return nullptr;
  // TIFF pages carry their orientation in their own tags, which leptonica applies.
  const int orientation = format == IFF_JFIF_JPEG ? exif_orientation(opened->descriptor_path()) : 1;
  return std::make_unique<LeptonicaFile>(std::move(*opened), frames, format, orientation, recognizer_);
}

}  // namespace ferrowhistle::platform
