#pragma once
// One blocking HTTPS GET streamed to a receiver. TLS peers are always verified, redirects are
// followed only to https, and plain http is accepted only for loopback addresses when a test asks
// for it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrowhistle::models {

struct HttpOptions {
  std::chrono::seconds connect_timeout{30};
  // A transfer slower than min_bytes_per_second on average over slow_window ends; a connection
  // that stalls completely therefore ends after slow_window too.
  std::chrono::seconds slow_window{300};
  std::uint64_t min_bytes_per_second = 1024;
  // The longest a whole transfer may take, however steadily it moves.
  std::chrono::milliseconds deadline = std::chrono::hours(2);
  long max_redirects = 5;
  std::size_t chunk_bytes = 65'536;
  // Tests only: lets a plain-http URL on 127.0.0.0/8, localhost or [::1] through.
  bool allow_loopback_http = false;
};

struct HttpResponseHead {
  long status = 0;
  std::map<std::string, std::string, std::less<>> headers;  // names in lower case; the last one wins

  std::optional<std::string_view> header(std::string_view lower_case_name) const;
};

class HttpReceiver {
 public:
  virtual ~HttpReceiver() = default;
  // The final response's status and headers (after redirects); false ends the transfer.
  virtual bool on_head(const HttpResponseHead& head) = 0;
  // One piece of the body, at most chunk_bytes long; false ends the transfer.
  virtual bool on_chunk(std::span<const char> bytes) = 0;
};

struct HttpError {
  std::string text;  // the client's error text
  // Ended for being too slow or for reaching the deadline.
  bool timed_out = false;
};

// Nothing when the transfer ran to its end (whatever the status), else the client's error.
// A transfer ended by the receiver also gives an error; the receiver knows why.
std::expected<void, HttpError> http_get(const std::string& url,
                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                        HttpReceiver& receiver, const HttpOptions& options);

// The same as one POST of `body`; the headers name its content type.
std::expected<void, HttpError> http_post(const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& body, HttpReceiver& receiver, const HttpOptions& options);

// Whether a URL may be fetched at all: https, or http to a loopback host when the options allow it.
bool url_allowed(const std::string& url, const HttpOptions& options);

}  // namespace ferrowhistle::models
