#pragma once
// The object each page reaches over the web channel as "bridge": calls go in through invoke,
// answers and events come back as signals. Lives on the GUI thread; answers from other threads
// are queued to it.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace ferrowhistle::shell {

class PageBridge final : public QObject {
  Q_OBJECT

 public:
  // Receives every call of the page; must answer it exactly once through answer().
  using CallHandler =
      std::function<void(PageBridge& page, int call_id, const QString& command, const QString& args_json)>;

  PageBridge(std::string label, CallHandler handler, QObject* parent = nullptr);

  const std::string& label() const { return label_; }

  // Called by the page's script.
  Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);

  // Thread-safe: the answer reaches the page from the GUI thread.
  void answer(int call_id, bool ok, std::string body);
  void send_event(const QString& name, const QString& payload_json);

 signals:
  void answered(int callId, bool ok, const QString& body);
  void emitted(const QString& name, const QString& payloadJson);

 private:
  std::string label_;
  CallHandler handler_;
};

}  // namespace ferrowhistle::shell
