#include "platform/clipboard_snapshot.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "util/text_case.h"

namespace ferrowhistle::platform {
namespace {

// The X11 clipboard protocol's own targets describe the content rather than hold it.
bool is_protocol_target(std::string_view type) {
  constexpr std::array<std::string_view, 5> kTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE"};
  return std::find(kTargets.begin(), kTargets.end(), type) != kTargets.end();
}

// An X server's own picture, handed over as its number: nothing to keep once the owner is gone.
bool is_drawable(std::string_view type) { return type == "PIXMAP" || type == "BITMAP"; }

// The picture types that keep every pixel and that programs take, best first; any other picture
// type comes after them, in its owner's order.
constexpr std::array<std::string_view, 5> kFaithfulPictures{"image/png", "image/bmp", "image/tiff", "image/webp",
                                                            "image/gif"};

std::size_t faithfulness(const std::string& type) {
  const std::string lower = text::ascii_lowercase(type);
  const auto found = std::find(kFaithfulPictures.begin(), kFaithfulPictures.end(), lower);
  return static_cast<std::size_t>(found - kFaithfulPictures.begin());
}

}  // namespace

ClipboardPart clipboard_part(std::string_view type) {
  const std::string lower = text::ascii_lowercase(type);
  const std::string_view name = std::string_view(lower).substr(0, lower.find(';'));
  if (name == "text/plain" || type == "UTF8_STRING" || type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT") {
    return ClipboardPart::Text;
  }
  if (name == "text/html" || name == "text/rtf" || name == "text/richtext" || name == "application/rtf") {
    return ClipboardPart::Formatting;
  }
  if (name.starts_with("image/") || is_drawable(type)) return ClipboardPart::Picture;
  return ClipboardPart::Other;
}

ClipboardSnapshot read_snapshot(const std::vector<std::string>& listed, const ReadClipboardType& read) {
  // Each type once, with its place in the owner's list; the protocol's targets are no content.
  std::vector<std::size_t> text_first;
  std::vector<std::size_t> pictures;
  std::vector<std::size_t> rest;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& type = listed[i];
    if (type.empty() || is_protocol_target(type) || is_drawable(type) || !seen.insert(type).second) continue;
    switch (clipboard_part(type)) {
      case ClipboardPart::Text:
      case ClipboardPart::Formatting:
        text_first.push_back(i);
        break;
      case ClipboardPart::Picture:
        pictures.push_back(i);
        break;
      case ClipboardPart::Other:
        rest.push_back(i);
        break;
    }
  }
  std::stable_sort(pictures.begin(), pictures.end(), [&listed](std::size_t a, std::size_t b) {
    return faithfulness(listed[a]) < faithfulness(listed[b]);
  });

  ClipboardSnapshot snapshot;
  std::vector<std::pair<std::size_t, ClipboardEntry>> kept;
  std::size_t room = kClipboardSaveBound;
  // Whether the owner handed the type over, within the room left.
  const auto take = [&](std::size_t index) {
    const std::string& type = listed[index];
    auto data = read(type, room);
    if (!data || data->size() > room) {
      snapshot.not_kept.push_back(type);
      return false;
    }
    if (data->empty()) return false;
    room -= data->size();
    kept.emplace_back(index, ClipboardEntry{type, std::move(*data)});
    return true;
  };
  for (const std::size_t index : text_first) take(index);
  for (const std::size_t index : pictures) {
    if (take(index)) break;
  }
  for (const std::size_t index : rest) take(index);

  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ClipboardItem item;
  for (auto& [index, entry] : kept) item.push_back(std::move(entry));
  if (!item.empty()) snapshot.items.push_back(std::move(item));
  return snapshot;
}

}  // namespace ferrowhistle::platform
