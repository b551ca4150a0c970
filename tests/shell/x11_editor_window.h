#pragma once
// The other program of the X11 end-to-end tests: an editor window on the private X server, and
// running the Qt event loop while a test waits.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
// X11's macros must come after the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace ferrowhistle::shell {

using namespace std::chrono_literals;

// A small editor window of another program: it owns the clipboard with the user's words at
// first (handing it over at once, late or never), takes typed ASCII and Backspace, pastes the
// clipboard's text on each Ctrl+V press, a repeated one too (at once, or late as a busy program
// does), and reads the clipboard on request.
class EditorWindow {
 public:
  EditorWindow(const std::string& display_name, long pid) {
    display_ = XOpenDisplay(display_name.c_str());
    Display* d = display_;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>("notes"), const_cast<char*>("Notes")};
    XSetClassHint(d, window_, &hint);
    set_longs(window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, static_cast<unsigned long>(pid));
    XSelectInput(d, window_, KeyPressMask | PropertyChangeMask);
    XMapWindow(d, window_);
    XSync(d, False);
    // Plays the window manager: this window is the only client and the active one.
    set_longs(DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, window_);
    set_longs(DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, window_);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    targets_ = XInternAtom(d, "TARGETS", False);
    incoming_ = XInternAtom(d, "FW_INCOMING", False);
    XSetSelectionOwner(d, clipboard_, window_, CurrentTime);
    XSync(d, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~EditorWindow() {
    stopping_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }
  // Plays the window manager: this window becomes the listed and active one, with the focus.
  void activate() {
    std::lock_guard lock(mutex_);
    set_longs(DefaultRootWindow(display_), XInternAtom(display_, "_NET_CLIENT_LIST", False), XA_WINDOW, window_);
    set_longs(DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, window_);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // The user copies their words again: the window owns the clipboard.
  void take_clipboard() {
    std::lock_guard lock(mutex_);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
  }
  // Asks for the clipboard's text; read_result() has it once the owner answered.
  void read_clipboard() {
    std::lock_guard lock(mutex_);
    read_.reset();
    XConvertSelection(display_, clipboard_, utf8_, incoming_, window_, CurrentTime);
    XFlush(display_);
    reading_ = true;
  }
  std::optional<std::string> read_result() {
    std::lock_guard lock(mutex_);
    return read_;
  }
  // A busy program: each Ctrl+V asks for the clipboard's text only `delay` after the key.
  void set_paste_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    paste_delay_ = delay;
  }
  // A busy owner of the clipboard: it hands over the user's words only `delay` after it was asked;
  // nothing: it never answers.
  void set_owner_delay(std::optional<std::chrono::milliseconds> delay) {
    std::lock_guard lock(mutex_);
    owner_delay_ = delay;
  }

 private:
  void set_longs(Window window, Atom property, Atom type, unsigned long value) {
    XChangeProperty(display_, window, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }

  void serve() {
    while (!stopping_) {
      std::unique_lock lock(mutex_);
      if (!pastes_due_.empty() && std::chrono::steady_clock::now() >= pastes_due_.front()) {
        pastes_due_.erase(pastes_due_.begin());
        XConvertSelection(display_, clipboard_, utf8_, incoming_, window_, CurrentTime);
        XFlush(display_);
        reading_ = false;
      }
      if (!answers_due_.empty() && std::chrono::steady_clock::now() >= answers_due_.front().first) {
        answer(answers_due_.front().second);
        answers_due_.erase(answers_due_.begin());
      }
      if (XPending(display_) == 0) {
        lock.unlock();
        std::this_thread::sleep_for(2ms);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) {
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        if (sym == XK_v && (event.xkey.state & ControlMask) != 0 && paste_delay_ > 0ms) {
          pastes_due_.push_back(std::chrono::steady_clock::now() + paste_delay_);
        } else if (sym == XK_v && (event.xkey.state & ControlMask) != 0) {
          XConvertSelection(display_, clipboard_, utf8_, incoming_, window_, event.xkey.time);
          reading_ = false;
        } else if (sym == XK_BackSpace) {
          if (!text_.empty()) text_.pop_back();  // the tests type ASCII
        } else if ((event.xkey.state & ControlMask) == 0) {
          char typed[8] = {};
          const int length = XLookupString(&event.xkey, typed, sizeof typed, nullptr, nullptr);
          text_.append(typed, static_cast<std::size_t>(std::max(length, 0)));
        }
      } else if (event.type == SelectionNotify && event.xselection.property != None) {
        const std::string value = take_incoming();
        if (reading_) {
          read_ = value;
        } else {
          text_ += value;
        }
      } else if (event.type == SelectionRequest && !owner_delay_) {
        // Never answered: the asking program gives up on its own.
      } else if (event.type == SelectionRequest && *owner_delay_ > 0ms) {
        answers_due_.emplace_back(std::chrono::steady_clock::now() + *owner_delay_, event.xselectionrequest);
      } else if (event.type == SelectionRequest) {
        answer(event.xselectionrequest);
      }
    }
  }

  std::string take_incoming() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, window_, incoming_, 0, 65536, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
      value.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return value;
  }

  // The user's words, as the clipboard's first owner serves them.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property;
    if (request.target == targets_) {
      Atom offered[] = {targets_, utf8_};
      XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 2);
    } else if (request.target == utf8_) {
      const std::string words = "the user's earlier words";
      XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
    } else {
      reply.property = None;
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, incoming_ = 0;
  std::mutex mutex_;
  std::string text_;
  std::optional<std::string> read_;
  bool reading_ = false;
  std::chrono::milliseconds paste_delay_{0};
  std::vector<std::chrono::steady_clock::time_point> pastes_due_;
  std::optional<std::chrono::milliseconds> owner_delay_{0ms};
  std::vector<std::pair<std::chrono::steady_clock::time_point, XSelectionRequestEvent>> answers_due_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Runs the Qt event loop until `done` holds or the patience runs out.
inline bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds patience = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace ferrowhistle::shell
