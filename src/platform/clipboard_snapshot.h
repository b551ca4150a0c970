#pragma once
// What a snapshot of the clipboard reads, and in what order: the parts a user copies (text, its
// formatting, a picture) each kept whole where their owner hands them over, within a bound. Each
// clipboard reads its own way; this decides which types it asks for.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace ferrowhistle::platform {

// The most a snapshot keeps of the user's clipboard, all its types together: a copy of a large
// picture is kept, a video's frames are not.
inline constexpr std::size_t kClipboardSaveBound = 64 * 1024 * 1024;

// The part of a copy a type carries.
enum class ClipboardPart { Text, Formatting, Picture, Other };
ClipboardPart clipboard_part(std::string_view type);

// One type's data as its owner handed it over: empty when it handed over nothing, nothing when it
// did not in time or would pass `room` bytes.
using ReadClipboardType = std::function<std::optional<std::string>(const std::string& type, std::size_t room)>;

// The snapshot of a clipboard that lists `listed`, each type read through `read`, its item in the
// listed order. The text and its formatting are read first, then the picture, then the rest. A
// picture is listed under many types, each made anew by its owner when asked (some of them never,
// as an icon's for a large picture): the first that its owner hands over is kept, the most faithful
// first. A type handed over empty is left out, one not handed over in time or past the bound is
// named in `not_kept`. The X11 protocol's own targets are no content and are not read.
ClipboardSnapshot read_snapshot(const std::vector<std::string>& listed, const ReadClipboardType& read);

}  // namespace ferrowhistle::platform
