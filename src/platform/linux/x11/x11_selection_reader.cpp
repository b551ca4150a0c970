#include "platform/linux/x11/x11_selection_reader.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace ferrowhistle::platform {
namespace {

struct FreeXcb {
  void operator()(void* allocated) const { std::free(allocated); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeXcb>;
using Event = XcbReply<xcb_generic_event_t>;

// The most a list of types takes: far past any copy's, as a list of atoms.
constexpr std::size_t kMostTypeBytes = 64 * 1024;

int milliseconds_until(X11SelectionReader::Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

std::uint32_t words_for(std::size_t bytes) { return static_cast<std::uint32_t>((bytes + 3) / 4); }

std::uint8_t kind_of(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

}  // namespace

struct X11SelectionReader::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t clipboard = XCB_ATOM_NONE;
  xcb_atom_t incr = XCB_ATOM_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  std::map<std::string, xcb_atom_t> atoms;
  // Events that came while a reply was waited for.
  std::deque<Event> events;

  ~Connection() {
    events.clear();
    if (c != nullptr) xcb_disconnect(c);
  }

  // Whether the connection has something to read before the deadline.
  bool readable(Deadline deadline) const {
    pollfd in{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&in, 1, milliseconds_until(deadline));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
  }

  // The answer to request `sequence`; nothing on an error, a lost connection or at the deadline.
  template <class Reply>
  XcbReply<Reply> reply(unsigned sequence, Deadline deadline) {
    xcb_flush(c);
    for (;;) {
      void* answer = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(c, sequence, &answer, &error) != 0) {
        std::free(error);
        return XcbReply<Reply>(static_cast<Reply*>(answer));
      }
      if (xcb_connection_has_error(c) != 0 || !readable(deadline)) {
        xcb_discard_reply(c, sequence);
        return nullptr;
      }
      // Reading the events reads the replies that came with them.
      while (xcb_generic_event_t* arrived = xcb_poll_for_event(c)) events.emplace_back(arrived);
    }
  }

  // The next event that `wanted` takes, the others let go; nothing at the deadline.
  template <class Wanted>
  Event event(const Wanted& wanted, Deadline deadline) {
    xcb_flush(c);
    for (;;) {
      while (!events.empty()) {
        Event next = std::move(events.front());
        events.pop_front();
        if (wanted(*next)) return next;
      }
      if (xcb_connection_has_error(c) != 0 || std::chrono::steady_clock::now() >= deadline) return nullptr;
      if (xcb_generic_event_t* arrived = xcb_poll_for_event(c)) {
        events.emplace_back(arrived);
      } else if (!readable(deadline)) {
        return nullptr;
      }
    }
  }

  std::optional<xcb_atom_t> atom(const std::string& name, Deadline deadline) {
    if (const auto known = atoms.find(name); known != atoms.end()) return known->second;
    const auto cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xffff)), name.data());
    const auto answer = reply<xcb_intern_atom_reply_t>(cookie.sequence, deadline);
    if (!answer) return std::nullopt;
    atoms.emplace(name, answer->atom);
    return answer->atom;
  }

  XcbReply<xcb_get_property_reply_t> property_of(xcb_window_t window, xcb_atom_t name, std::uint32_t words, bool remove,
                                                 Deadline deadline) {
    const auto cookie = xcb_get_property(c, remove ? 1 : 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
    return reply<xcb_get_property_reply_t>(cookie.sequence, deadline);
  }

  // The next value the owner puts in `name` on `window`.
  bool new_value(xcb_window_t window, xcb_atom_t name, Deadline deadline) {
    return event(
               [window, name](const xcb_generic_event_t& e) {
                 if (kind_of(e) != XCB_PROPERTY_NOTIFY) return false;
                 const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                 return notify.window == window && notify.atom == name && notify.state == XCB_PROPERTY_NEW_VALUE;
               },
               deadline) != nullptr;
  }

  // A transfer in pieces: each piece is taken by deleting it, until an empty one ends it. Dropped
  // once the announced size, or the pieces so far, pass `most`: the window then goes, and the
  // owner's next piece has nowhere to go.
  std::optional<std::string> read_in_pieces(xcb_window_t window, xcb_atom_t name, Deadline deadline, std::size_t most) {
    const auto announced = property_of(window, name, 1, false, deadline);
    if (!announced) return std::nullopt;
    if (xcb_get_property_value_length(announced.get()) >= 4) {
      std::uint32_t least = 0;
      std::memcpy(&least, xcb_get_property_value(announced.get()), sizeof least);
      if (least > most) return std::nullopt;
    }
    xcb_delete_property(c, window, name);  // the owner's sign to send the first piece
    std::string data;
    for (;;) {
      if (!new_value(window, name, deadline)) return std::nullopt;
      const auto head = property_of(window, name, 0, false, deadline);
      if (!head) return std::nullopt;
      if (head->bytes_after > most - data.size()) return std::nullopt;
      const auto piece = property_of(window, name, words_for(head->bytes_after), true, deadline);
      if (!piece) return std::nullopt;
      const auto length = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
      if (length > most - data.size()) return std::nullopt;
      if (length == 0) return data;
      data.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    }
  }
};

namespace {

// A window of the reader's own for one transfer, gone with it: a transfer dropped earlier cannot
// write into the next.
class RequestorWindow {
 public:
  explicit RequestorWindow(X11SelectionReader::Connection& connection)
      : c_(connection.c), id_(xcb_generate_id(connection.c)) {
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, connection.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  }
  ~RequestorWindow() {
    xcb_destroy_window(c_, id_);
    xcb_flush(c_);
  }
  RequestorWindow(const RequestorWindow&) = delete;
  RequestorWindow& operator=(const RequestorWindow&) = delete;
  xcb_window_t id() const { return id_; }

 private:
  xcb_connection_t* c_;
  xcb_window_t id_;
};

}  // namespace

std::unique_ptr<X11SelectionReader> X11SelectionReader::open(const char* display_name) {
  auto connection = std::make_unique<Connection>();
  int screen_number = 0;
  connection->c = xcb_connect(display_name, &screen_number);
  if (xcb_connection_has_error(connection->c) != 0) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  connection->root = screens.data->root;
  // The server answers at once; one that does not is of no use.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const auto clipboard = connection->atom("CLIPBOARD", deadline);
  const auto incr = connection->atom("INCR", deadline);
  const auto property = connection->atom("FW_CLIPBOARD_READ", deadline);
  if (!clipboard || !incr || !property) return nullptr;
  connection->clipboard = *clipboard;
  connection->incr = *incr;
  connection->property = *property;
  return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(std::move(connection)));
}

X11SelectionReader::X11SelectionReader(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11SelectionReader::~X11SelectionReader() = default;

std::optional<std::uint32_t> X11SelectionReader::owner(Deadline deadline) {
  Connection& c = *connection_;
  const auto cookie = xcb_get_selection_owner(c.c, c.clipboard);
  const auto answer = c.reply<xcb_get_selection_owner_reply_t>(cookie.sequence, deadline);
  if (!answer) return std::nullopt;
  return answer->owner;
}

std::optional<std::string> X11SelectionReader::read(const std::string& type, Deadline deadline, std::size_t most) {
  Connection& c = *connection_;
  const auto target = c.atom(type, deadline);
  if (!target) return std::nullopt;
  const RequestorWindow window(c);
  xcb_convert_selection(c.c, window.id(), c.clipboard, *target, c.property, XCB_CURRENT_TIME);
  const Event notified = c.event(
      [&window](const xcb_generic_event_t& e) {
        return kind_of(e) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window.id();
      },
      deadline);
  if (!notified) return std::nullopt;
  const xcb_atom_t name = reinterpret_cast<const xcb_selection_notify_event_t&>(*notified).property;
  if (name == XCB_ATOM_NONE) return std::string();
  // Its size first: a property past the bound is never fetched.
  const auto head = c.property_of(window.id(), name, 0, false, deadline);
  if (!head) return std::nullopt;
  if (head->type == c.incr) return c.read_in_pieces(window.id(), name, deadline, most);
  if (head->bytes_after > most) return std::nullopt;
  const auto whole = c.property_of(window.id(), name, words_for(head->bytes_after), true, deadline);
  if (!whole) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(whole.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(whole.get())));
}

std::optional<std::vector<std::string>> X11SelectionReader::types(Deadline deadline) {
  const auto listed = read("TARGETS", deadline, kMostTypeBytes);
  if (!listed || listed->size() < 4) return std::nullopt;
  Connection& c = *connection_;
  std::vector<xcb_get_atom_name_cookie_t> asked;
  for (std::size_t at = 0; at + 4 <= listed->size(); at += 4) {
    xcb_atom_t atom = XCB_ATOM_NONE;
    std::memcpy(&atom, listed->data() + at, sizeof atom);
    asked.push_back(xcb_get_atom_name(c.c, atom));
  }
  std::vector<std::string> names;
  for (const auto& cookie : asked) {
    // An atom the server does not know is no type; the rest are still answered.
    const auto name = c.reply<xcb_get_atom_name_reply_t>(cookie.sequence, deadline);
    if (name) {
      names.emplace_back(xcb_get_atom_name_name(name.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
  }
  return names;
}

}  // namespace ferrowhistle::platform
