#include "shell/page_bridge.h"

#include <QMetaObject>
#include <QThread>

#include "core/free_memory.h"

namespace ferrowhistle::shell {

PageBridge::PageBridge(std::string label, CallHandler handler, QObject* parent)
    : QObject(parent), label_(std::move(label)), handler_(std::move(handler)) {}

void PageBridge::invoke(int callId, const QString& command, const QString& argsJson) {
  handler_(*this, callId, command, argsJson);
}

void PageBridge::answer(int call_id, bool ok, std::string body) {
  const bool large = body.size() >= core::kLargeWorkBytes;
  // Always queued, also on the GUI thread: an inline answer then reaches the page after the
  // call that carried it has returned, like every other answer.
  QMetaObject::invokeMethod(
      this,
      [this, call_id, ok, large, text = QString::fromStdString(body)]() mutable {
        Q_EMIT answered(call_id, ok, text);
        if (!large) return;
        // The answer's copies are gone once the page channel has sent it.
        text = QString();
        core::return_freed_memory();
      },
      Qt::QueuedConnection);
  body = std::string();
}

void PageBridge::send_event(const QString& name, const QString& payload_json) { Q_EMIT emitted(name, payload_json); }

}  // namespace ferrowhistle::shell
