#include "services/file_import/wav_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <string>

#include "core/log.h"
#include "services/file_import/import_bounds.h"

namespace ferrowhistle::file_import {
namespace {

constexpr log::Logger kLog{"ferrowhistle::file_import::wav"};
constexpr std::size_t kReadBufferBytes = 8192;
constexpr std::uint32_t kMaxFormatChunkBytes = 4096;
constexpr std::uint32_t kLengthNotWritten = 0;
constexpr std::uint32_t kLengthStreamed = 0xFFFFFFFF;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct WavFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
};

std::unexpected<FileImportError> read_error(std::string text) {
  return std::unexpected(FileImportError{FileImportErrorKind::FileRead, std::move(text)});
}
std::unexpected<FileImportError> ill_formed(std::string_view reason) {
  return read_error("Ill-formed WAVE file: " + std::string(reason));
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool read_exact(std::FILE* file, void* into, std::size_t bytes) { return std::fread(into, 1, bytes, file) == bytes; }

std::expected<WavFormat, FileImportError> parse_format(const std::vector<std::uint8_t>& chunk) {
  if (chunk.size() < 16) return ill_formed("invalid fmt chunk size");
  WavFormat format{le16(&chunk[0]), le16(&chunk[2]), le32(&chunk[4]), le16(&chunk[12]), le16(&chunk[14])};
  if (format.tag == kFormatExtensible) {
    // The sub-format's first two bytes carry the plain format tag.
    if (chunk.size() < 40) return ill_formed("invalid fmt chunk size");
    const std::uint16_t valid_bits = le16(&chunk[18]);
    if (valid_bits != 0 && valid_bits != format.bits)
      return read_error("The wave format of the file is not supported.");
    format.tag = le16(&chunk[24]);
  }
  if (format.channels == 0) return ill_formed("file contains zero channels");
  if (format.bits == 0) return ill_formed("bits per sample is 0");
  if (format.tag != kFormatPcm && format.tag != kFormatFloat) {
    return read_error("The wave format of the file is not supported.");
  }
  const bool readable = format.tag == kFormatPcm
                            ? (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32)
                            : format.bits == 32;
  if (!readable) {
    return read_error(
        fmt::format("{}-bit {} samples cannot be read", format.bits, format.tag == kFormatPcm ? "integer" : "float"));
  }
  if (format.sample_rate == 0) return read_error("the file states a sample rate of 0 Hz");
  if (auto refused = rate_refused(format.sample_rate, FileImportErrorKind::FileRead)) {
    return std::unexpected(std::move(*refused));
  }
  return format;
}

// One sample of `bytes` little-endian bytes as a float.
float sample_value(const std::uint8_t* p, const WavFormat& format) {
  switch (format.bits) {
    case 8:
      return (static_cast<float>(p[0]) - 128.0F) / 128.0F;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0F;
    case 24: {
      const auto raw = static_cast<std::int32_t>(le32(std::array<std::uint8_t, 4>{0, p[0], p[1], p[2]}.data()));
      return static_cast<float>(raw >> 8) / 8388608.0F;
    }
    default:
      if (format.tag == kFormatFloat) {
        float value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
      }
      return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) / 2147483648.0);
  }
}

// Reads up to `count` interleaved samples (fewer when the file ends first) and mixes each frame to
// one sample (a short last frame is divided by the channel count too), handing them to `sink` a
// buffer at a time. Answers how many it handed over.
std::uint64_t read_mono(std::FILE* file, const WavFormat& format, std::uint64_t count, MonoSink& sink) {
  const std::size_t width = format.bits / 8;
  const std::uint32_t channels = format.channels;
  std::vector<std::uint8_t> block(kReadBufferBytes / width * width);
  std::vector<float> mono;
  mono.reserve(block.size() / width / channels + 1);
  std::uint64_t handed = 0;
  std::uint64_t left = count;
  float frame_sum = 0;
  std::uint32_t in_frame = 0;
  while (left > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size() / width));
    const std::size_t got = std::fread(block.data(), width, wanted, file);
    for (std::size_t i = 0; i < got; ++i) {
      frame_sum += sample_value(&block[i * width], format);
      if (++in_frame == channels) {
        mono.push_back(channels == 1 ? frame_sum : frame_sum / static_cast<float>(channels));
        frame_sum = 0;
        in_frame = 0;
      }
    }
    left -= got;
    sink.append(mono);
    handed += mono.size();
    mono.clear();
    if (got < wanted) {
      // The file was cut shorter while it was read.
      kLog.warn("The audio data ended {} samples early; reading the {} that are there", left, count - left);
      break;
    }
  }
  if (in_frame > 0) {
    const float last = frame_sum / static_cast<float>(channels);
    sink.append(std::span<const float>(&last, 1));
    ++handed;
  }
  return handed;
}

}  // namespace

DecodeResult read_wav_file(regular_file::ReadableFile file) {
  return collect_samples([&](MonoSink& sink) { return read_wav_file(std::move(file), sink); });
}

StreamResult read_wav_file(regular_file::ReadableFile opened, MonoSink& sink) {
  const std::uint64_t file_bytes = opened.size();
  File file(::fdopen(opened.descriptor(), "rb"));
  if (!file) return read_error(std::strerror(errno));
  opened.release();  // the stream closes it now
  std::setvbuf(file.get(), nullptr, _IOFBF, kReadBufferBytes);

  std::array<std::uint8_t, 12> riff{};
  if (!read_exact(file.get(), riff.data(), 4) || std::memcmp(riff.data(), "RIFF", 4) != 0) {
    return ill_formed("no RIFF tag found");
  }
  if (!read_exact(file.get(), riff.data() + 4, 8) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return ill_formed("no WAVE tag found");
  }

  std::optional<WavFormat> format;
  while (true) {
    std::array<std::uint8_t, 8> header{};
    if (!read_exact(file.get(), header.data(), header.size())) {
      return format ? ill_formed("missing data chunk") : ill_formed("missing fmt chunk");
    }
    const std::uint32_t length = le32(&header[4]);
    if (std::memcmp(header.data(), "fmt ", 4) == 0) {
      // The longest format chunk is 40 bytes; a huge stated length is damage, not a format.
      if (length > kMaxFormatChunkBytes) return ill_formed("invalid fmt chunk size");
      std::vector<std::uint8_t> chunk(length);
      if (!read_exact(file.get(), chunk.data(), chunk.size())) return ill_formed("invalid fmt chunk size");
      auto parsed = parse_format(chunk);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      format = *parsed;
    } else if (std::memcmp(header.data(), "data", 4) == 0) {
      if (!format) return ill_formed("missing fmt chunk");
      const std::size_t width = format->bits / 8;
      // A recorder that streams, or was stopped before it went back to write the length, leaves
      // 0 or the largest length there is: the sound runs to the end of the file.
      const bool length_unknown = length == kLengthNotWritten || length == kLengthStreamed;
      if (!length_unknown && length % width != 0) return ill_formed("invalid data chunk length");
      kLog.info("WAV file: {} Hz, {} channels, {} bits", format->sample_rate, format->channels, format->bits);
      // A header cut short (or damaged) may state far more than the file holds; the room made
      // ahead is bounded by what is left of the file.
      const long at = std::ftell(file.get());
      const std::uint64_t left_bytes = at >= 0 && file_bytes > static_cast<std::uint64_t>(at) ? file_bytes - at : 0;
      const std::uint64_t count = length_unknown ? left_bytes / width : length / width;
      // Only what the file held when the import began is read: a recording still being written
      // (its header may state the longest length there is) ends there.
      const std::uint64_t there = std::min(count, left_bytes / width);
      if (length_unknown) {
        kLog.info("The header gives no length for the audio data; reading to the end of the file");
      } else if (there < count) {
        // A recording ended by a crash keeps the length it meant to write; its sound is still good.
        kLog.warn("The audio data ends {} samples before the length the header states; reading the {} that are there",
                  count - there, there);
      }
      // Checked before anything is read or allocated: a sparse file may state terabytes.
      const std::uint64_t frames = (there + format->channels - 1) / format->channels;
      if (frames > most_frames(format->sample_rate)) return std::unexpected(too_long());
      sink.begin(format->sample_rate, static_cast<std::size_t>(frames));
      const std::uint64_t samples = read_mono(file.get(), *format, there, sink);
      // A header without sound would otherwise pass as an import of silence.
      if (samples == 0) return read_error("the file holds no audio samples");
      kLog.info("Imported {} samples", samples);
      return StreamedAudio{format->sample_rate, samples};
    }
    if (std::memcmp(header.data(), "fmt ", 4) != 0) {
      // Chunks are padded to an even length.
      if (std::fseek(file.get(), static_cast<long>(length) + (length & 1U), SEEK_CUR) != 0) {
        return ill_formed("missing data chunk");
      }
    } else if ((length & 1U) != 0) {
      std::fgetc(file.get());
    }
  }
}

}  // namespace ferrowhistle::file_import
