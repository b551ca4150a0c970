#include "services/file_import/general_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "core/log.h"
#include "services/file_import/frame_mixdown.h"
#include "services/file_import/import_bounds.h"
#include "util/text_case.h"

namespace ferrowhistle::file_import {
namespace {

constexpr log::Logger kLog{"ferrowhistle::file_import::decoder"};

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::string av_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

std::unexpected<FileImportError> conversion(std::string text) {
  return std::unexpected(FileImportError{FileImportErrorKind::Conversion, std::move(text)});
}

bool decodable_codec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_FLAC:
      return true;
    default:
      return false;
  }
}

// The library's own messages would interleave with ours; we log what matters ourselves.
void quiet_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Even the leanest MP3 or AAC stream holds under 32 frames per byte of file. A FLAC of silence
// holds more; its output then grows as it is decoded, as when nothing is stated.
constexpr double kMaxFramesPerFileByte = 32;

// Frames the stream says it holds, so that the output can be allocated once rather than grown. A
// damaged or hostile header may state far more than the file can hold; the room made ahead is
// bounded by the file's size.
std::size_t expected_frames(const AVFormatContext& container, const AVStream& stream, std::uint64_t file_bytes) {
  double seconds = 0;
  if (stream.duration > 0) {
    seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  } else if (container.duration > 0) {
    seconds = static_cast<double>(container.duration) / AV_TIME_BASE;
  }
  const double stated = seconds * stream.codecpar->sample_rate;
  if (!(stated > 0)) return 0;
  const double frames = std::min(stated * 1.01, static_cast<double>(file_bytes) * kMaxFramesPerFileByte);
  return static_cast<std::size_t>(std::ceil(frames)) + 4096;
}

class Decoding {
 public:
  Decoding(AVCodecContext& codec, MonoSink& sink, std::uint64_t most) : codec_(codec), sink_(sink), most_(most) {}

  std::uint64_t handed() const { return handed_; }

  // false when the loop must end (the decoder reached its end).
  std::expected<bool, FileImportError> send(const AVPacket* packet) {
    const int sent = avcodec_send_packet(&codec_, packet);
    if (sent == AVERROR_INVALIDDATA) {
      kLog.warn("Skipping a damaged audio frame: {}", av_text(sent));
      return true;
    }
    if (sent == AVERROR_EOF) return false;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return conversion("decode failed: " + av_text(sent));
    return drain();
  }

 private:
  std::expected<bool, FileImportError> drain() {
    while (true) {
      const int received = avcodec_receive_frame(&codec_, frame_.get());
      if (received == AVERROR(EAGAIN)) return true;
      if (received == AVERROR_EOF) return false;
      if (received == AVERROR_INVALIDDATA) {
        kLog.warn("Skipping a damaged audio frame: {}", av_text(received));
        continue;
      }
      if (received < 0) return conversion("decode failed: " + av_text(received));
      append_mono_frame(*frame_, mono_);
      av_frame_unref(frame_.get());
      // A small file may decode to days of sound (a compressed silence, a stated length that lies).
      if (handed_ + mono_.size() > most_) return std::unexpected(too_long());
      sink_.append(mono_);
      handed_ += mono_.size();
      mono_.clear();
    }
  }

  AVCodecContext& codec_;
  MonoSink& sink_;
  std::uint64_t most_;
  std::vector<float> mono_;  // one frame's samples
  std::uint64_t handed_ = 0;
  std::unique_ptr<AVFrame, FrameFree> frame_{av_frame_alloc()};
};

// Where the callbacks read: the descriptor already opened (and checked to be a regular file) rather
// than the name opened again, and only the bytes the file held when the import began, so that a
// file still being written ends there instead of being read for as long as it grows.
struct OpenedFile {
  int descriptor = -1;
  std::int64_t size = 0;
};

int read_descriptor(void* opaque, std::uint8_t* buffer, int size) {
  const auto& file = *static_cast<const OpenedFile*>(opaque);
  const off_t at = ::lseek(file.descriptor, 0, SEEK_CUR);
  if (at < 0) return AVERROR(errno);
  if (at >= file.size) return AVERROR_EOF;
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, file.size - at));
  while (true) {
    const ssize_t got = ::read(file.descriptor, buffer, wanted);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t seek_descriptor(void* opaque, std::int64_t offset, int whence) {
  const auto& file = *static_cast<const OpenedFile*>(opaque);
  if (whence == AVSEEK_SIZE) return file.size;
  whence &= ~AVSEEK_FORCE;
  // The end is where the file ended when the import began.
  if (whence == SEEK_END) {
    offset += file.size;
    whence = SEEK_SET;
  }
  const off_t at = ::lseek(file.descriptor, static_cast<off_t>(offset), whence);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

struct IoContextFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// Declared in the order they are needed; the container goes first and only borrows the rest.
struct OpenedContainer {
  std::unique_ptr<OpenedFile> file;  // where the callbacks find the file
  std::unique_ptr<AVIOContext, IoContextFree> io;
  std::unique_ptr<AVFormatContext, FormatCloser> container;
};

std::expected<OpenedContainer, FileImportError> open_container(const regular_file::ReadableFile& file,
                                                               const std::filesystem::path& path) {
  constexpr int kBufferBytes = 64 * 1024;
  OpenedContainer opened;
  opened.file = std::make_unique<OpenedFile>(OpenedFile{file.descriptor(), static_cast<std::int64_t>(file.size())});
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return conversion("probe failed: " + av_text(AVERROR(ENOMEM)));
  opened.io.reset(
      avio_alloc_context(buffer, kBufferBytes, 0, opened.file.get(), read_descriptor, nullptr, seek_descriptor));
  if (!opened.io) {
    av_free(buffer);
    return conversion("probe failed: " + av_text(AVERROR(ENOMEM)));
  }
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return conversion("probe failed: " + av_text(AVERROR(ENOMEM)));
  context->pb = opened.io.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the context itself.
  if (const int code = avformat_open_input(&context, path.c_str(), nullptr, nullptr); code < 0) {
    return conversion("probe failed: " + av_text(code));
  }
  opened.container.reset(context);
  return opened;
}

}  // namespace

DecodeResult decode_general_file(const regular_file::ReadableFile& file, const std::filesystem::path& path,
                                 const std::string& extension) {
  return collect_samples([&](MonoSink& sink) { return decode_general_file(file, path, extension, sink); });
}

StreamResult decode_general_file(const regular_file::ReadableFile& file, const std::filesystem::path& path,
                                 const std::string& extension, MonoSink& sink) {
  quiet_library_log();
  auto opened = open_container(file, path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& container = opened->container;
  if (const int code = avformat_find_stream_info(container.get(), nullptr); code < 0) {
    return conversion("probe failed: " + av_text(code));
  }

  const AVStream* stream = nullptr;
  for (unsigned i = 0; i < container->nb_streams; ++i) {
    const AVCodecParameters* parameters = container->streams[i]->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->codec_id != AV_CODEC_ID_NONE) {
      stream = container->streams[i];
      break;
    }
  }
  if (stream == nullptr) return conversion("no decodable audio track");
  const AVCodecParameters& parameters = *stream->codecpar;
  if (parameters.sample_rate <= 0) return conversion("missing sample rate in stream");
  const auto sample_rate = static_cast<std::uint32_t>(parameters.sample_rate);
  if (auto refused = rate_refused(sample_rate, FileImportErrorKind::Conversion)) {
    return std::unexpected(std::move(*refused));
  }
  const int channels = parameters.ch_layout.nb_channels > 0 ? parameters.ch_layout.nb_channels : 1;
  kLog.info("{} file: {} Hz, {} channels", text::uppercase_full(extension), sample_rate, channels);

  const AVCodec* decoder = decodable_codec(parameters.codec_id) ? avcodec_find_decoder(parameters.codec_id) : nullptr;
  if (decoder == nullptr) {
    return conversion(std::string("decoder init: no decoder for ") + avcodec_get_name(parameters.codec_id));
  }
  const std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
  if (!codec) return conversion("decoder init: " + av_text(AVERROR(ENOMEM)));
  if (const int code = avcodec_parameters_to_context(codec.get(), &parameters); code < 0) {
    return conversion("decoder init: " + av_text(code));
  }
  if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) {
    return conversion("decoder init: " + av_text(code));
  }

  const std::uint64_t most = most_frames(sample_rate);
  sink.begin(sample_rate, static_cast<std::size_t>(
                              std::min<std::uint64_t>(expected_frames(*container, *stream, file.size()), most)));
  Decoding decoding(*codec, sink, most);
  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  bool more = true;
  while (more) {
    const int read = av_read_frame(container.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return conversion("packet read failed: " + av_text(read));
    if (packet->stream_index == stream->index) {
      auto sent = decoding.send(packet.get());
      if (!sent) return std::unexpected(std::move(sent.error()));
      more = *sent;
    }
    av_packet_unref(packet.get());
  }
  // Frames the decoder still holds back (codec delay).
  if (more) {
    auto flushed = decoding.send(nullptr);
    if (!flushed) return std::unexpected(std::move(flushed.error()));
  }

  if (decoding.handed() == 0) return conversion("decoded 0 samples");
  kLog.info("Decoded {} samples", decoding.handed());
  return StreamedAudio{sample_rate, decoding.handed()};
}

}  // namespace ferrowhistle::file_import
