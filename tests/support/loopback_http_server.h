#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (random port) for download tests: one thread serves
// one connection at a time, answers each request with what the handler returns and closes the
// connection. It stops when destroyed.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ferrowhistle::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case

  std::optional<std::string> header(const std::string& lower_case_name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Content-Length of the whole body is sent unless false (then the close ends the body).
  bool send_length = true;
  // Closes the connection after this many body bytes.
  std::optional<std::size_t> drop_after;
};

class LoopbackHttpServer {
 public:
  // index counts requests from 0.
  using Handler = std::function<ScriptedResponse(const RecordedRequest& request, std::size_t index)>;

  // Writes a whole answer itself, as slowly or as long as it likes: send gives false once the
  // client has gone or the server is stopping.
  using Sender = std::function<bool(std::string_view bytes)>;
  using StreamingHandler = std::function<void(const RecordedRequest& request, std::size_t index, const Sender& send)>;

  explicit LoopbackHttpServer(Handler handler);
  explicit LoopbackHttpServer(StreamingHandler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:<port><path>".
  std::string url(std::string_view path) const;
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void start();
  void answer(int connection);

  Handler handler_;
  StreamingHandler streaming_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace ferrowhistle::testing
