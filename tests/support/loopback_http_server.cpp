/*
 * Serves HTTP on a loopback port from one background thread, which polls the listener, reads a
 * request's headers, records them and lets the handler produce the answer. A connection carries
 * one request and is closed before the next is accepted, so handlers run one at a time. The test's
 * thread shares with it the stop flag and, under the mutex, the list of requests.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace ferrowhistle::testing {
namespace {

// Longest a poll waits before stop_ is looked at again, so destruction of an idle server is
// noticed this quickly.
constexpr int kPollMillis = 50;
constexpr auto kRequestDeadline = std::chrono::seconds(5);

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a client's early close into an error return instead of a SIGPIPE that could end the test
    // process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Status";
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& lower_case_name) const {
  const auto it = headers.find(lower_case_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) { start(); }

LoopbackHttpServer::LoopbackHttpServer(StreamingHandler handler) : streaming_(std::move(handler)) { start(); }

void LoopbackHttpServer::start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below reads it back.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
    ::close(listener_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last: the thread uses the listener at once, and a throw above leaves no thread to
  // join.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  // Joined before the listener is closed, as serve() still polls it; a handler that never returns
  // would block here.
  thread_.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMillis) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
  }
}

void LoopbackHttpServer::answer(int connection) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
  // The whole buffer is searched each time, so a blank line split between two reads is still
  // found. A silent client is given up after kRequestDeadline, with nothing recorded.
  while (received.find("\r\n\r\n") == std::string::npos) {
    if (stop_ || std::chrono::steady_clock::now() > deadline) return;
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, kPollMillis) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
  }

  RecordedRequest request;
  std::string_view head(received);
  head = head.substr(0, head.find("\r\n\r\n"));
  const auto first_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, first_end);
  const auto space1 = request_line.find(' ');
  const auto space2 = request_line.find(' ', space1 + 1);
  request.method = std::string(request_line.substr(0, space1));
  request.path = std::string(request_line.substr(space1 + 1, space2 - space1 - 1));
  std::string_view rest = first_end == std::string_view::npos ? std::string_view() : head.substr(first_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      // Names are lowered for the exact lookup in header(); a repeated header keeps its last
      // value.
      request.headers[lower(std::string(trim(line.substr(0, colon))))] = std::string(trim(line.substr(colon + 1)));
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }

  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // The size before the push is the index, 0 for the first request. The lock ends before the
    // handler runs, so a handler may call requests().
    index = requests_.size();
    requests_.push_back(request);
  }
  if (streaming_) {
    streaming_(request, index,
               [this, connection](std::string_view bytes) { return !stop_ && send_all(connection, bytes); });
    return;
  }
  const ScriptedResponse response = handler_(request, index);

  std::string out = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", response.status, reason(response.status));
  for (const auto& [name, value] : response.headers) out += fmt::format("{}: {}\r\n", name, value);
  if (response.send_length) out += fmt::format("Content-Length: {}\r\n", response.body.size());
  out += "\r\n";
  if (!send_all(connection, out)) return;
  // With a 1000-byte body and drop_after 300, the length sent above is still 1000 but only 300
  // bytes follow, so the client sees a broken transfer.
  const std::size_t sent = std::min(response.body.size(), response.drop_after.value_or(response.body.size()));
  send_all(connection, std::string_view(response.body).substr(0, sent));
}

}  // namespace ferrowhistle::testing
