/*
 * Lets running instances find each other through small JSON files in one shared folder. The
 * heartbeat loop keeps rewriting this process's file with a fresh time, and find_hotkey_conflicts
 * reads the files back, drops old ones and gathers the products whose shortcut comes down to the
 * same keys. Text from the folder goes through read_marker_file and then parse_marker, and a file
 * for which either yields nothing is skipped. The scan gets its clock, own pid and liveness test
 * from a ConflictProbe. No lock is shared between processes: the rename in write_hotkey_marker is
 * what keeps a reader from meeting half a marker.
 */
#include "services/shortcuts/hotkey_markers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/clock.h"
#include "platform/paths.h"
#include "services/shortcuts/shortcut.h"
#include "util/descriptor_write.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::hotkeys {
namespace fs = std::filesystem;
namespace {

// Two limits give three outcomes in find_hotkey_conflicts: a marker aged 20 seconds still counts,
// one aged 21 to 120 is ignored but left on disk, and one aged 121 is deleted. The fresh limit
// must stay well above kHeartbeatInterval, or a live instance that writes a little late drops out.
constexpr std::uint64_t kStaleSeconds = 121;
constexpr std::uint64_t kFreshSeconds = 20;
// A marker is under 200 bytes; anything much larger is not one.
constexpr std::size_t kMaxMarkerBytes = 4096;

// The modifier names in ascending byte order, then the key: "ctrl+shift+space".
std::string chord_marker_text(const platform::KeyChord& chord) {
  // This order must match the sorted set in parse_marker_hotkey, which builds the same text for
  // shortcuts that do not parse; otherwise equal grabs would compare as different.
  std::string out;
  if (chord.modifiers & platform::kOption) out += "alt+";
  if (chord.modifiers & platform::kControl) out += "ctrl+";
  if (chord.modifiers & platform::kShift) out += "shift+";
  if (chord.modifiers & platform::kSuper) out += "super+";
  return out + chord.key;
}

// The folder is shared by every edition, so what sits at a marker's name is not trusted: only a
// regular file of at most kMaxMarkerBytes is read, without following a link or waiting on a FIFO.
std::optional<std::string> read_marker_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  // Checked on the open descriptor, not on the path, so the file judged here is the very one read
  // below, even if the name is replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(kMaxMarkerBytes)) {
    // One byte more than the limit tells the two cases apart: 4096 bytes leave room for a last
    // read that returns 0, while 4097 fill the buffer and are refused.
    std::string content(kMaxMarkerBytes + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
      const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Only a proper end of file yields text; after a read error the result stays empty, so a
        // partial marker is not parsed.
        if (n == 0 && filled <= kMaxMarkerBytes) text = content.substr(0, filled);
        break;
      }
      filled += static_cast<std::size_t>(n);
      if (filled == content.size()) break;  // grew past the limit while being read
    }
  }
  ::close(fd);
  return text;
}

// A heartbeat ahead of the clock counts as age 0. Unsigned subtraction would wrap: now 100 and
// heartbeat 103 would look immensely old and get the marker deleted.
std::uint64_t age(std::uint64_t now, std::uint64_t heartbeat) { return heartbeat > now ? 0 : now - heartbeat; }

template <class T>
bool read_unsigned(const nlohmann::json& value, T& out) {
  // Negative numbers, fractions and numbers in quotes all fail here. The range check below comes
  // before the cast because a pid of 4294967296 would otherwise narrow to 0.
  if (!value.is_number_unsigned()) return false;
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(number);
  return true;
}

}  // namespace

std::string marker_json(const Marker& marker) {
  // The ordered type writes the members in the order they are set here; the plain json type would
  // sort them by name.
  nlohmann::ordered_json json;
  json["pid"] = marker.pid;
  json["product"] = marker.product;
  json["hotkey"] = marker.hotkey;
  json["heartbeat"] = marker.heartbeat;
  return json.dump();
}

std::optional<Marker> parse_marker(std::string_view text) {
  // Duplicate members must make the file unreadable, so count them while parsing.
  std::set<std::string> seen_at_top;
  bool duplicate = false;
  const auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Keys of the outermost object arrive at depth 1, so a repeated name inside a nested, unknown
    // member does no harm. Without this check the parser would quietly keep one of the two values.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
        !seen_at_top.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  // The final false turns exceptions off: malformed text comes back as a discarded value, tested
  // on the next line.
  nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), callback, false);
  if (json.is_discarded() || duplicate) return std::nullopt;
  Marker marker;
  if (json.is_array()) {
    // The array form is positional and must have exactly four elements: pid, product, hotkey,
    // heartbeat.
    if (json.size() != 4 || !json[1].is_string() || !json[2].is_string()) return std::nullopt;
    if (!read_unsigned(json[0], marker.pid) || !read_unsigned(json[3], marker.heartbeat)) return std::nullopt;
    marker.product = json[1].get<std::string>();
    marker.hotkey = json[2].get<std::string>();
    return marker;
  }
  if (!json.is_object()) return std::nullopt;
  const auto pid = json.find("pid");
  const auto product = json.find("product");
  const auto hotkey = json.find("hotkey");
  const auto heartbeat = json.find("heartbeat");
  if (pid == json.end() || product == json.end() || hotkey == json.end() || heartbeat == json.end()) {
    return std::nullopt;
  }
  if (!product->is_string() || !hotkey->is_string()) return std::nullopt;
  if (!read_unsigned(*pid, marker.pid) || !read_unsigned(*heartbeat, marker.heartbeat)) return std::nullopt;
  marker.product = product->get<std::string>();
  marker.hotkey = hotkey->get<std::string>();
  return marker;
}

std::string parse_marker_hotkey(std::string_view shortcut) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Running while start equals the size takes in the piece after a trailing plus. When no plus is
  // left, the end is capped at the size, so start becomes size + 1 and the loop stops.
  while (start <= shortcut.size()) {
    const std::size_t plus = std::min(shortcut.find('+', start), shortcut.size());
    const std::string_view piece = text::trim_white_space(shortcut.substr(start, plus - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = plus + 1;
  }
  if (pieces.empty()) return "";
  // Compared as registered: two spellings that grab the same keys here are the same shortcut
  // (CommandOrControl is Control on this desktop, Enter is Return).
  std::string cleaned;
  for (const auto piece : pieces) cleaned += std::string(cleaned.empty() ? "" : "+") + std::string(piece);
  if (const auto chord = shortcuts::parse_shortcut(cleaned)) return chord_marker_text(*chord);

  // Reached for shortcuts parse_shortcut refuses, which a marker may still carry. The last piece
  // is taken as the key and earlier pieces that are no known modifier are dropped. "Win+A" fails
  // to parse because of "win", yet becomes "super+a" here, equal to what "Super+A" gives above.
  std::string key = text::ascii_lowercase(pieces.back());
  if (key == "spacebar") key = "space";
  // The set sorts the names and removes repeats, so "Shift+Ctrl+F13" and "Ctrl+Shift+F13" both
  // become "ctrl+shift+f13".
  std::set<std::string> modifiers;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string word = text::ascii_lowercase(pieces[i]);
    if (word == "cmd" || word == "win" || word == "meta" || word == "super" || word == "command") {
      modifiers.insert("super");
    } else if (word == "ctrl" || word == "control" || word == "cmdorctrl" || word == "commandorcontrol") {
      modifiers.insert("ctrl");
    } else if (word == "alt" || word == "option") {
      modifiers.insert("alt");
    } else if (word == "shift") {
      modifiers.insert("shift");
    }
  }
  std::string out;
  for (const auto& modifier : modifiers) out += modifier + "+";
  return out + key;
}

std::optional<fs::path> hotkey_markers_dir() { return platform::paths::shared_hotkeys_folder(); }

void write_hotkey_marker(const fs::path& folder, const Marker& marker) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return;
  // A fresh file of our own: whatever sat at the name (an earlier temporary, or a link planted
  // there) is removed, never written through.
  const fs::path temporary = folder / (std::to_string(marker.pid) + ".tmp");
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = descriptor::write_all(fd, marker_json(marker));
  // The close stands first so that it runs whether or not the write succeeded; a failing close
  // counts as a failed write, and the previous marker stays in place.
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return;
  }
  // Renaming within one folder replaces the old marker in a single step, so a reader sees either
  // the old text or the new. Until then the ".tmp" ending keeps the file out of the scan.
  fs::rename(temporary, folder / (std::to_string(marker.pid) + ".json"), error);
}

void remove_hotkey_marker() {
  if (const auto folder = hotkey_markers_dir()) {
    std::error_code ignored;
    // A heartbeat loop still running writes the file again on its next pass, so the removal lasts
    // only if the process ends before that.
    fs::remove(*folder / (std::to_string(::getpid()) + ".json"), ignored);
  }
}

void write_hotkey_marker_loop(std::shared_ptr<Guarded<std::string>> recording_shortcut, std::string product) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  for (;;) {
    // Read afresh on each pass, so a changed shortcut reaches the other instances with the next
    // heartbeat.
    const std::string shortcut = recording_shortcut->get();
    if (const auto folder = hotkey_markers_dir()) {
      write_hotkey_marker(*folder, Marker{pid, product, shortcut, unix_seconds_now()});
    }
    std::this_thread::sleep_for(kHeartbeatInterval);
  }
}

std::uint64_t unix_seconds_now() { return unix_seconds(std::chrono::system_clock::now()); }

ConflictProbe system_conflict_probe() {
  return ConflictProbe{static_cast<std::uint32_t>(::getpid()), unix_seconds_now, [](std::uint32_t pid) {
                         // Only a single positive pid names one process: 0 and negative values
                         // would probe whole process groups.
                         if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
                         // Signal 0 delivers nothing and only tests for the process. EPERM means
                         // that it exists but may not be signalled from here, so it counts as
                         // alive.
                         return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
                       }};
}

std::vector<std::string> find_hotkey_conflicts(const fs::path& folder, std::string_view own_shortcut,
                                               const ConflictProbe& probe) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return {};
  const std::uint64_t now = probe.now_seconds();
  std::vector<Marker> kept;
  for (const auto& entry : listing) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    // A bare ".json" is five characters long and has no pid in front; the shortest name accepted
    // is like "7.json".
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    const auto content = read_marker_file(path);
    if (!content) continue;
    const auto marker = parse_marker(*content);
    if (!marker) continue;
    // With the clock at 0, meaning before 1970, ages say nothing, so no file is deleted.
    if (now != 0 && age(now, marker->heartbeat) >= kStaleSeconds) {
      std::error_code ignored;
      fs::remove(path, ignored);
      continue;
    }
    kept.push_back(*marker);
  }
  // Reading the folder takes time, so freshness is judged by a second look at the clock, after the
  // last file was read.
  const std::uint64_t now_again = probe.now_seconds();
  const std::string own = parse_marker_hotkey(own_shortcut);
  std::set<std::string> products;
  for (const auto& marker : kept) {
    if (marker.pid == probe.own_pid || age(now_again, marker.heartbeat) > kFreshSeconds) continue;
    // A process that ended without removing its marker still looks fresh for up to 20 seconds; the
    // liveness test filters it out.
    if (!probe.process_alive(marker.pid) || parse_marker_hotkey(marker.hotkey) != own) continue;
    // Several instances of one product give its name once, and the names come out sorted.
    products.insert(marker.product);
  }
  return {products.begin(), products.end()};
}

}  // namespace ferrowhistle::hotkeys
