/*
 * Builds the text of a Library export in five formats and leaves the writing to its caller. The
 * file is opening(), then record() for each record in file order, then closing(), joined with
 * nothing between them. The writer carries the record count, the cue count and the subtitle
 * timeline from one call to the next, so an instance serves one file and a record must not be
 * passed twice.
 */
#include "services/record_exports/library_formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/record_exports/page_text.h"
#include "util/text_case.h"

namespace ferrowhistle::record_exports {
namespace {

using database::TranscriptionRecord;

constexpr std::string_view kImportPrefix = "file:";

// A number the pages received: a double, null when it has no finite value.
std::string received_number(double value) { return std::isfinite(value) ? page_number(value) : "null"; }

// "HH:MM:SS" then the separator and milliseconds; hours take as many digits as they need.
std::string cue_time(double seconds, char separator) {
  // Rounded to whole milliseconds before it is split, so that a carry reaches every field: 59.9996
  // s becomes 60000 ms and reads 00:01:00,000. Rounding the milliseconds alone would give 1000 of
  // them after second 59.
  const double ms = page_round(seconds * 1000);
  const auto whole = [](double value) { return static_cast<std::int64_t>(std::floor(value)); };
  const std::int64_t hours = whole(ms / 3'600'000);
  const std::int64_t minutes = whole(ms / 60'000) % 60;
  const std::int64_t secs = whole(ms / 1000) % 60;
  return fmt::format("{}:{}:{}{}{}", padded(hours, 2), padded(minutes, 2), padded(secs, 2), separator,
                     padded(static_cast<std::int64_t>(std::fmod(ms, 1000)), 3));
}

// "0s" when missing or under a second, else "{m}m {s}s" or "{s}s" with the seconds rounded.
std::string audio_length(double seconds) {
  // Tested before the rounding, so 0.7 gives "0s" although it would round to 1. From one second on
  // the rounded value is split: 119.6 becomes 120 and reads "2m 0s".
  if (!std::isfinite(seconds) || seconds < 1) return "0s";
  const auto whole = static_cast<std::int64_t>(page_round(seconds));
  const std::int64_t minutes = whole / 60;
  return minutes > 0 ? fmt::format("{}m {}s", minutes, whole % 60) : fmt::format("{}s", whole);
}

std::string counted(std::size_t count, std::string_view singular) {
  return fmt::format("{} {}{}", count, singular, count == 1 ? "" : "s");
}

// Lays the object out by hand, which fixes the order of the members and the indent: two spaces for
// the record, four for its members, six for tags. It ends at the brace without a line break,
// because record() and closing() write what stands between and after the objects.
void append_json_record(std::string& out, const TranscriptionRecord& record) {
  const auto member = [&](std::string_view key) {
    out += "    ";
    append_page_json_string(out, key);
    out += ": ";
  };
  out += "  {\n";
  member("id");
  append_page_json_string(out, record.id);
  out += ",\n";
  member("text");
  append_page_json_string(out, record.text);
  out += ",\n";
  member("source");
  append_page_json_string(out, record.source);
  out += ",\n";
  member("duration_ms");
  out += page_number(static_cast<double>(record.duration_ms));
  out += ",\n";
  member("audio_length_secs");
  // JSON has no form for NaN or infinity, so such a length is written as null.
  out += received_number(record.audio_length_secs);
  out += ",\n";
  member("created_at");
  append_page_json_string(out, record.created_at);
  out += ",\n";
  member("updated_at");
  append_page_json_string(out, record.updated_at);
  out += ",\n";
  member("is_favorite");
  out += record.is_favorite ? "true" : "false";
  out += ",\n";
  member("tags");
  // An empty list stays on the member's line; otherwise each tag gets a line of its own.
  if (record.tags.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < record.tags.size(); ++i) {
      out += i == 0 ? "\n      " : ",\n      ";
      append_page_json_string(out, record.tags[i]);
    }
    out += "\n    ]";
  }
  out += ",\n";
  member("target_app");
  append_page_json_string(out, record.target_app);
  out += "\n  }";
}

}  // namespace

// Expects the extension without its dot: "MD" is Markdown, ".md" is no format.
std::optional<LibraryFormat> library_format(std::string_view extension) {
  const std::string lower = text::ascii_lowercase(extension);
  if (lower == "txt") return LibraryFormat::Text;
  if (lower == "md") return LibraryFormat::Markdown;
  if (lower == "json") return LibraryFormat::Json;
  if (lower == "srt") return LibraryFormat::SubRip;
  if (lower == "vtt") return LibraryFormat::WebVtt;
  return std::nullopt;
}

LibraryFileWriter::LibraryFileWriter(LibraryFormat format, DatePattern dates, std::string exported_at)
    : format_(format), dates_(std::move(dates)), exported_at_(std::move(exported_at)) {}

std::string LibraryFileWriter::opening() const {
  switch (format_) {
    case LibraryFormat::Markdown:
      return fmt::format("# Ferrowhistle Transcriptions\n\nExported: {}\n\n---\n", exported_at_);
    case LibraryFormat::Json:
      return "[";
    case LibraryFormat::WebVtt:
      return "WEBVTT\n";
    case LibraryFormat::Text:
    case LibraryFormat::SubRip:
      break;
  }
  return "";
}

std::string LibraryFileWriter::record(const TranscriptionRecord& record) {
  std::string out;
  // True for the first record only; the count is raised in every format, and closing() reads it
  // for JSON.
  const bool first = records_++ == 0;
  switch (format_) {
    case LibraryFormat::Text:
      // The rule goes before each later record, so the file does not end with one.
      if (!first) out += "\n---\n\n";
      out += fmt::format("[{}]\n{}\n", local_date_text(dates_, record.created_at), record.text);
      break;
    case LibraryFormat::Markdown: {
      // The quoted line under the heading, for example "12 words | 1m 5s | Into Editor | Starred".
      // An imported file's name takes the place of the target app, so the two never appear
      // together.
      std::vector<std::string> meta{counted(page_words(record.text).size(), "word"),
                                    audio_length(record.audio_length_secs)};
      if (record.source.starts_with(kImportPrefix)) {
        const std::string_view name = std::string_view(record.source).substr(kImportPrefix.size());
        meta.push_back(fmt::format("From {}", name.empty() ? std::string_view("Imported file") : name));
      } else if (!record.target_app.empty()) {
        meta.push_back("Into " + record.target_app);
      }
      if (record.is_favorite) meta.emplace_back("Starred");
      out += fmt::format("\n## {}\n\n> {}\n\n{}\n\n---\n", local_date_text(dates_, record.created_at),
                         fmt::join(meta, " | "), record.text);
      break;
    }
    case LibraryFormat::Json:
      // The comma is written ahead of the next object, so none is left after the last.
      out += first ? "\n" : ",\n";
      append_json_record(out, record);
      break;
    case LibraryFormat::SubRip:
    case LibraryFormat::WebVtt:
      out += subtitle_cues(record);
      break;
  }
  return out;
}

std::string LibraryFileWriter::closing() const {
  // Without records the line break is left out, and opening and closing join to "[]".
  if (format_ == LibraryFormat::Json) return records_ > 0 ? "\n]" : "]";
  return "";
}

// Cues of about 10 s of speech each, cut from the record's words; records follow one another on
// one timeline. A record lasts its audio length, or its words at 2.5 words a second.
std::string LibraryFileWriter::subtitle_cues(const TranscriptionRecord& record) {
  const std::vector<std::string_view> words = page_words(record.text);
  // A record without words gives no cue and takes no time on the timeline, even when it has an
  // audio length. The divisions by the word count below rely on this return.
  if (words.empty()) return "";
  const double count = static_cast<double>(words.size());
  const double audio = record.audio_length_secs;
  const double duration = std::isfinite(audio) && audio > 0 ? audio : count / 2.5;
  // More words per cue than the record has make one cue.
  const auto per_cue = static_cast<std::size_t>(std::min(count, std::max(1.0, std::ceil((count / duration) * 10))));
  const bool srt = format_ == LibraryFormat::SubRip;
  const char separator = srt ? ',' : '.';
  std::string out;
  // With 60 words in 24 s, ceil(60 / 24 * 10) puts 25 words in a cue, so the record makes cues of
  // 25, 25 and 10 words.
  for (std::size_t first = 0; first < words.size(); first += per_cue) {
    const std::size_t last = std::min(first + per_cue, words.size());
    // Both times come from word positions, not from adding up cue lengths, so a cue starts exactly
    // where the one before it in the record ended. In the 60-word example the second cue runs from
    // 24 * 25 / 60 = 10 s to 24 * 50 / 60 = 20 s.
    const double start = offset_ + (duration * static_cast<double>(first)) / count;
    const double end = offset_ + (duration * static_cast<double>(last)) / count;
    ++cues_;
    // SubRip numbers run on across records and a blank line stands between cues. In WebVTT every
    // cue has the blank line before it, which also parts the first one from the header.
    if (srt) {
      if (cues_ > 1) out += "\n";
      out += fmt::format("{}\n", cues_);
    } else {
      out += "\n";
    }
    out += fmt::format("{} --> {}\n", cue_time(start, separator), cue_time(end, separator));
    // Joining with single spaces drops the text's own line breaks; a blank line inside the text
    // would end the cue early.
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) out += ' ';
      out += words[i];
    }
    out += '\n';
  }
  // Kept unrounded, so the rounding to milliseconds does not add up over many records.
  offset_ += duration;
  return out;
}

}  // namespace ferrowhistle::record_exports
