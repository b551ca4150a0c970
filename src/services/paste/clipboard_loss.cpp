/*
 * Judges a clipboard snapshot taken before a paste: whether anything can be put back, and which
 * sentence names what is lost. The all-or-nothing case is settled first, then kept and missed
 * types are compared part by part.
 */
#include "services/paste/clipboard_loss.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard_snapshot.h"

namespace ferrowhistle::paste {
namespace {

using platform::ClipboardPart;

constexpr std::string_view kWholeLoss = "your clipboard could not be kept";

bool keeps_part(const platform::ClipboardSnapshot& snapshot, ClipboardPart part) {
  for (const platform::ClipboardItem& item : snapshot.items) {
    for (const platform::ClipboardEntry& entry : item) {
      if (platform::clipboard_part(entry.type) == part) return true;
    }
  }
  return false;
}

bool misses_part(const platform::ClipboardSnapshot& snapshot, ClipboardPart part) {
  return std::any_of(snapshot.not_kept.begin(), snapshot.not_kept.end(),
                     [part](const std::string& type) { return platform::clipboard_part(type) == part; });
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::optional<platform::ClipboardSnapshot> what_comes_back(std::optional<platform::ClipboardSnapshot> snapshot) {
  // A clipboard that was simply empty has no items and nothing missed, so it still counts as a
  // snapshot worth restoring.
  if (!snapshot || (snapshot->items.empty() && !snapshot->not_kept.empty())) return std::nullopt;
  return snapshot;
}

std::optional<std::string> clipboard_loss(const std::optional<platform::ClipboardSnapshot>& snapshot) {
  // The snapshot is copied into the call and stays usable; past this line it is known to hold a
  // value.
  if (!what_comes_back(snapshot)) return std::string(kWholeLoss);
  constexpr std::array<std::pair<ClipboardPart, std::string_view>, 4> kParts{
      {{ClipboardPart::Text, "text"},
       {ClipboardPart::Formatting, "formatting"},
       {ClipboardPart::Picture, "picture"},
       {ClipboardPart::Other, "other contents"}}};
  std::vector<std::string_view> lost;
  for (const auto& [part, name] : kParts) {
    // The other types each hold something of their own: one not kept is lost whatever else is.
    const bool stands_in = part != ClipboardPart::Other && keeps_part(*snapshot, part);
    // One picture type missed while another was kept reports nothing. If text and an other type
    // are missed with no text kept, the sentence reads "your clipboard's text and other contents
    // could not be kept".
    if (misses_part(*snapshot, part) && !stands_in) lost.push_back(name);
  }
  if (lost.empty()) return std::nullopt;
  return fmt::format("your clipboard's {} could not be kept", listed(lost));
}

}  // namespace ferrowhistle::paste
