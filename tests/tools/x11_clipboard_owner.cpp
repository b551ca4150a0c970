// Another program's X11 copy that misbehaves, for the clipboard tests: it owns the clipboard with a
// text it hands over at once, one type it never answers, and one huge type it hands over in
// pieces (INCR), as a program does for anything past the X server's request size. Usage:
//   fw_x11_clipboard_owner SENT_FILE SILENT_TYPE HUGE_TYPE HUGE_BYTES ANNOUNCED_BYTES
// The huge type's transfer announces ANNOUNCED_BYTES (the least a reader is to expect) and holds
// HUGE_BYTES, made a piece at a time as the reader takes them; SENT_FILE holds how many of its bytes
// were put in pieces so far. Prints "ready" once the clipboard is its own, and serves it until ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kPiece = 256 * 1024;
const std::string kWords = "Claim 4471, copied by the user";

// A huge transfer on its way: the requestor's window and property, and what it was sent so far.
struct Transfer {
  std::uint64_t sent = 0;
  bool ended = false;
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a reader's window gone mid-transfer

void record(const char* file, std::uint64_t sent) {
  if (FILE* out = std::fopen(file, "w")) {
    std::fprintf(out, "%llu\n", static_cast<unsigned long long>(sent));
    std::fclose(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s SENT_FILE SILENT_TYPE HUGE_TYPE HUGE_BYTES ANNOUNCED_BYTES\n", argv[0]);
    return 2;
  }
  const char* sent_file = argv[1];
  const std::uint64_t huge_bytes = std::strtoull(argv[4], nullptr, 10);
  const long announced = std::strtol(argv[5], nullptr, 10);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  XSetErrorHandler(ignore_errors);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom plain = XInternAtom(d, "text/plain", False);
  const Atom silent = XInternAtom(d, argv[2], False);
  const Atom huge = XInternAtom(d, argv[3], False);
  XSetSelectionOwner(d, clipboard, window, CurrentTime);
  XSync(d, False);
  if (XGetSelectionOwner(d, clipboard) != window) return 1;
  record(sent_file, 0);
  std::printf("ready\n");
  std::fflush(stdout);

  const std::vector<char> piece(kPiece, 'x');
  std::uint64_t sent_in_all = 0;
  std::map<std::pair<Window, Atom>, Transfer> transfers;
  for (;;) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      if (request.target == silent) continue;  // never answered
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = request.requestor;
      reply.selection = request.selection;
      reply.target = request.target;
      reply.time = request.time;
      reply.property = request.property;
      if (request.target == targets) {
        Atom offered[] = {targets, utf8, plain, silent, huge};
        XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 5);
      } else if (request.target == utf8 || request.target == plain) {
        XChangeProperty(d, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kWords.data()), static_cast<int>(kWords.size()));
      } else if (request.target == huge) {
        // The reader deletes the property to ask for each piece.
        XSelectInput(d, request.requestor, PropertyChangeMask);
        long least = announced;
        XChangeProperty(d, request.requestor, request.property, incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&least), 1);
        transfers[{request.requestor, request.property}] = Transfer{};
      } else {
        reply.property = None;
      }
      XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      const auto at = transfers.find({event.xproperty.window, event.xproperty.atom});
      if (at == transfers.end() || at->second.ended) continue;
      Transfer& transfer = at->second;
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, huge_bytes - transfer.sent));
      // The last, empty piece ends the transfer.
      XChangeProperty(d, event.xproperty.window, event.xproperty.atom, huge, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(size));
      XFlush(d);
      transfer.sent += size;
      transfer.ended = size == 0;
      sent_in_all += size;
      record(sent_file, sent_in_all);
    }
  }
}
