#include "shell/qt_clipboard.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/clipboard_snapshot.h"
#include "platform/linux/x11/x11_selection_reader.h"
#include "shell/qt_x11_formats.h"

namespace ferrowhistle::shell {
namespace {

// Writes to our own clipboard answer at once; a slow one means the GUI thread is
// stuck, and the paste must not hang with it.
constexpr std::chrono::seconds kGuiPatience{5};

// Runs work on the GUI thread and waits for its result, or gives up after the time-out.
template <class Work, class Result = std::invoke_result_t<Work>>
std::optional<Result> on_gui_thread_within(Work work, std::chrono::milliseconds timeout) {
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) return work();
  auto result = std::make_shared<std::promise<Result>>();
  auto future = result->get_future();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [result, work = std::move(work)] { result->set_value(work()); },
      Qt::QueuedConnection);
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

QByteArray bytes(std::string_view data) { return QByteArray(data.data(), static_cast<qsizetype>(data.size())); }

// Qt's name for a picture of any type, made up by Qt itself: the owner listed the picture's own
// types, which are read instead.
constexpr QLatin1StringView kQtPicture{"application/x-qt-image"};

// Qt waits this long for an owner to hand over a type, then answers as if it had handed over
// nothing.
constexpr std::chrono::milliseconds kQtOwnerWait{5000};

// Whether the program's windows are on an X11 display.
bool on_x11() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr && x11->connection() != nullptr;
}

// On the GUI thread, right after Qt took the clipboard: the window Qt owns it with, one for the
// whole process; 0 where it cannot be told.
std::uint32_t qt_owner_window() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return 0;
  xcb_connection_t* connection = x11->connection();
  constexpr std::string_view kClipboard = "CLIPBOARD";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(kClipboard.size()), kClipboard.data()),
      nullptr);
  if (atom == nullptr) return 0;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  const std::uint32_t window = owner != nullptr ? owner->owner : 0;
  std::free(owner);
  return window;
}

// Another program's X11 clipboard, read off the GUI thread within the deadline: Qt's own read
// holds the GUI thread for as long as the owner is silent, and takes a type whole before its size
// is known. Each type as Qt names it, so that it goes back through Qt as it came.
std::optional<platform::ClipboardSnapshot> x11_owners_snapshot(platform::X11SelectionReader& reader,
                                                               std::chrono::steady_clock::time_point deadline) {
  const auto types = reader.types(deadline);
  if (!types) return std::nullopt;
  return platform::read_snapshot(qt_formats_of(*types), [&](const std::string& format, std::size_t room) {
    const auto asked = type_for(format, *types);
    if (!asked) return std::optional<std::string>(std::string());
    auto data = reader.read(asked->type, deadline, room);
    if (!data) return data;
    return std::optional(as_qt_hands_over(*asked, std::move(*data)));
  });
}

// Another program's X11 clipboard's text, likewise; the error is a sentence.
std::expected<std::string, std::string> x11_owners_text(platform::X11SelectionReader& reader,
                                                        std::chrono::steady_clock::time_point deadline) {
  const auto types = reader.types(deadline);
  if (!types) return std::unexpected(std::string("The clipboard did not answer in time."));
  const auto asked = type_for("text/plain", *types);
  if (!asked) return std::unexpected(std::string("The clipboard holds no text."));
  auto text = reader.read(asked->type, deadline, platform::kClipboardSaveBound);
  if (!text) return std::unexpected(std::string("The clipboard did not answer in time."));
  return as_qt_hands_over(*asked, std::move(*text));
}

// What this program puts on the clipboard: Qt asks it for its data whenever another program
// pastes, which counts as a handover of the text (the program's own reads aside). The count is
// shared: the clipboard may still serve the data after this program's clipboard object is gone.
class HandedOverMimeData final : public QMimeData {
 public:
  explicit HandedOverMimeData(std::shared_ptr<QtClipboard::Handovers> handovers) : handovers_(std::move(handovers)) {}

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    if (!handovers_->own_read.load() && type.startsWith(QStringLiteral("text/"))) handovers_->count.fetch_add(1);
    return QMimeData::retrieveData(type, preferred);
  }

 private:
  std::shared_ptr<QtClipboard::Handovers> handovers_;
};

// Marks the program's own reads of its clipboard, on the GUI thread, for as long as it lives.
class OwnRead {
 public:
  explicit OwnRead(QtClipboard::Handovers& handovers) : flag_(handovers.own_read) { flag_ = true; }
  ~OwnRead() { flag_ = false; }
  OwnRead(const OwnRead&) = delete;
  OwnRead& operator=(const OwnRead&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

QtClipboard::QtClipboard(bool writes_need_focus) : writes_need_focus_(writes_need_focus), on_x11_(on_x11()) {
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    changes_.fetch_add(1);
    // A page's copy makes Qt the owner too.
    if (QGuiApplication::clipboard()->ownsClipboard()) note_own_window();
  });
}

void QtClipboard::note_own_window() {
  if (on_x11_ && own_window_.load() == 0) own_window_ = qt_owner_window();
}

bool QtClipboard::write_text(std::string_view text, bool private_write) {
  const auto written = on_gui_thread_within(
      [this, text = QString::fromUtf8(bytes(text)), private_write] {
        if (writes_need_focus_ && QGuiApplication::focusWindow() == nullptr) return false;
        auto* data = new HandedOverMimeData(handovers_);
        data->setText(text);
        if (private_write)
          data->setData(QString::fromUtf8(bytes(platform::kPrivateMarkerType)), bytes(platform::kPrivateMarkerValue));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        note_own_window();
        return true;
      },
      kGuiPatience);
  return written.value_or(false);
}

std::optional<platform::ClipboardSnapshot> QtClipboard::snapshot(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  if (on_x11_) {
    // The X server tells who owns the clipboard now; Qt learns of another owner only once its
    // events have been run.
    const auto reader = platform::X11SelectionReader::open();
    const auto owner = reader ? reader->owner(deadline) : std::nullopt;
    if (!owner) return std::nullopt;
    if (*owner == 0) return platform::ClipboardSnapshot{};
    if (*owner != own_window_.load()) return x11_owners_snapshot(*reader, deadline);
  }
  auto listed = on_gui_thread_within(
      [this]() -> std::optional<std::vector<std::string>> {
        // Another program's since: Qt would read it on this thread.
        if (on_x11_ && !QGuiApplication::clipboard()->ownsClipboard()) return std::nullopt;
        const OwnRead own(*handovers_);
        std::vector<std::string> types;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data == nullptr) return types;
        for (const QString& format : data->formats()) {
          if (format != kQtPicture) types.push_back(format.toStdString());
        }
        return types;
      },
      patience);
  if (!listed || !*listed) return std::nullopt;
  // One type at a time, each read on the GUI thread within what is left of the patience: a type
  // its owner is slow to make costs that type alone.
  return platform::read_snapshot(**listed, [this, deadline](const std::string& type, std::size_t room) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return std::optional<std::string>();
    const auto read = on_gui_thread_within(
        [this, format = QString::fromStdString(type)] {
          const OwnRead own(*handovers_);
          const auto started = std::chrono::steady_clock::now();
          // Another program's since: not read on this thread, and not kept.
          if (on_x11_ && !QGuiApplication::clipboard()->ownsClipboard()) {
            return std::pair{QByteArray(), std::chrono::steady_clock::duration(kQtOwnerWait)};
          }
          const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
          QByteArray content = data != nullptr ? data->data(format) : QByteArray();
          return std::pair{std::move(content), std::chrono::steady_clock::now() - started};
        },
        left);
    // A type that could not be made comes back empty: at once, or after Qt's wait when the owner
    // never answered.
    if (!read || (read->first.isEmpty() && read->second >= kQtOwnerWait)) return std::optional<std::string>();
    if (static_cast<std::size_t>(read->first.size()) > room) return std::optional<std::string>();
    return std::optional(read->first.toStdString());
  });
}

bool QtClipboard::restore(const std::vector<platform::ClipboardItem>& items) {
  const auto restored = on_gui_thread_within(
      [this, items] {
        if (writes_need_focus_ && QGuiApplication::focusWindow() == nullptr) return false;
        auto* data = new HandedOverMimeData(handovers_);
        // The desktop clipboard holds one item.
        QImage picture;
        if (!items.empty()) {
          for (const platform::ClipboardEntry& entry : items.front()) {
            if (entry.type.find('\0') != std::string::npos) continue;
            data->setData(QString::fromStdString(entry.type), bytes(entry.data));
            if (picture.isNull() && platform::clipboard_part(entry.type) == platform::ClipboardPart::Picture) {
              picture = QImage::fromData(bytes(entry.data));
            }
          }
        }
        // The picture under every type Qt makes, as its owner offered it under many: the saved
        // type hands over the saved bytes, the others are made from them when asked.
        if (!picture.isNull()) data->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        note_own_window();
        return true;
      },
      kGuiPatience);
  return restored.value_or(false);
}

std::expected<std::string, std::string> QtClipboard::read_text(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (on_x11_) {
    const auto reader = platform::X11SelectionReader::open();
    const auto owner = reader ? reader->owner(deadline) : std::nullopt;
    if (!owner) return std::unexpected(std::string("The clipboard did not answer in time."));
    if (*owner == 0) return std::unexpected(std::string("The clipboard holds no text."));
    if (*owner != own_window_.load()) return x11_owners_text(*reader, deadline);
  }
  const auto text = on_gui_thread_within(
      [this] {
        if (on_x11_ && !QGuiApplication::clipboard()->ownsClipboard()) return std::optional<std::string>();
        const OwnRead own(*handovers_);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data == nullptr || !data->hasText()) return std::optional<std::string>();
        return std::optional(data->text().toStdString());
      },
      timeout);
  if (!text) return std::unexpected(std::string("The clipboard did not answer in time."));
  if (!*text) return std::unexpected(std::string("The clipboard holds no text."));
  return **text;
}

}  // namespace ferrowhistle::shell
