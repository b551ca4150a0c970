#pragma once
// The Library's export files, written a record at a time: plain text, Markdown, JSON, SubRip and
// WebVTT subtitles, each byte for byte as the pages wrote them when they built the whole file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/database/records.h"
#include "services/record_exports/local_dates.h"

namespace ferrowhistle::record_exports {

enum class LibraryFormat { Text, Markdown, Json, SubRip, WebVtt };

// The format of an extension ("txt", "md", "json", "srt", "vtt"), in any ASCII letter case.
std::optional<LibraryFormat> library_format(std::string_view extension);

class LibraryFileWriter {
 public:
  // exported_at: the moment of the export as the page writes it (the Markdown header).
  LibraryFileWriter(LibraryFormat format, DatePattern dates, std::string exported_at);

  std::string opening() const;
  std::string record(const database::TranscriptionRecord& record);
  std::string closing() const;

 private:
  std::string subtitle_cues(const database::TranscriptionRecord& record);

  LibraryFormat format_;
  DatePattern dates_;
  std::string exported_at_;
  std::uint64_t records_ = 0;
  // Subtitles: the timeline so far and the cues written.
  double offset_ = 0.0;
  std::uint64_t cues_ = 0;
};

}  // namespace ferrowhistle::record_exports
