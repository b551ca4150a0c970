/*
 * Runs one blocking HTTP request through libcurl and streams the answer to an HttpReceiver.
 * http_get and http_post share perform, which checks the address, sets up a new handle and runs
 * it. During the run libcurl calls on_header and on_body, which share a Transfer. The receiver
 * gets a head before any body data and can stop the transfer by returning false. A status such as
 * 404 is not an error here, so the receiver has to judge the head itself.
 */
#include "services/models/http_get.h"
#include "util/text_case.h"
#include "util/trim.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace ferrowhistle::models {
namespace {

void global_init_once() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it is done, so none of them goes on with
  // libcurl half initialised.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_loopback_host(std::string_view host) {
  // url_allowed passes the host in lower case. libcurl's URL parser leaves an IPv6 host in its
  // brackets, hence the bracketed form.
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  // Only digits and dots may follow, so a name such as "127.example.org", which can resolve to any
  // machine, does not count as loopback.
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

// Collects the headers of each response; the receiver hears only the last one that is not an
// interim (1xx) or followed redirect.
struct Transfer {
  // Borrowed from the caller of perform, and has to live until the request ends.
  HttpReceiver& receiver;
  HttpResponseHead head;
  bool head_delivered = false;

  // A 304 answers a conditional request and leads nowhere, and a 3xx without a location cannot be
  // followed. Both are therefore final responses that the receiver gets to see.
  bool followed_redirect() const {
    return head.status >= 300 && head.status < 400 && head.status != 304 && head.headers.contains("location");
  }
};

// libcurl passes one header line per call, not null-terminated. Returning anything but the line's
// byte count aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    // A status line begins a new response, so the headers of an interim answer or a redirect
    // before it are dropped.
    transfer.head = {};
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view rest = line.substr(space + 1);
      long status = 0;
      // Reads up to three characters after the first space: "HTTP/1.1 206 Partial Content" goes 2,
      // 20, 206. A line without a reason phrase works the same way.
      for (char c : rest.substr(0, 3)) status = c >= '0' && c <= '9' ? status * 10 + (c - '0') : status;
      transfer.head.status = status;
    }
    return bytes;
  }
  if (text::trim_white_space(line).empty()) {
    // The blank line ends a header block, so the head is complete only now. After a 100 or a
    // followed 302 nothing is delivered, and the next status line starts over.
    const bool interim = transfer.head.status < 200 || transfer.followed_redirect();
    if (!interim && !transfer.head_delivered) {
      transfer.head_delivered = true;
      if (!transfer.receiver.on_head(transfer.head)) return 0;
    }
    return bytes;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    // Names are stored in lower case because followed_redirect and header look them up that way.
    // When a name repeats, the last value stays.
    transfer.head.headers[text::ascii_lowercase(text::trim_white_space(line.substr(0, colon)))] =
        std::string(text::trim_white_space(line.substr(colon + 1)));
  }
  return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The receiver relies on having the head first, so body data ahead of it ends the transfer.
  if (!transfer.head_delivered) return CURL_WRITEFUNC_ERROR;
  // The error constant also works for an empty chunk, where returning 0 would equal the byte count
  // and read as success.
  return transfer.receiver.on_chunk(std::span<const char>(data, bytes)) ? bytes : CURL_WRITEFUNC_ERROR;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

std::optional<std::string_view> HttpResponseHead::header(std::string_view lower_case_name) const {
  const auto it = headers.find(lower_case_name);
  if (it == headers.end()) return std::nullopt;
  // The view points into the stored header and is valid only while that entry stays unchanged.
  return it->second;
}

bool url_allowed(const std::string& url, const HttpOptions& options) {
  global_init_once();
  // Uses libcurl's own parser, so that this check and the later request read the address in the
  // same way.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  const bool have = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  // The texts are copied before curl_free releases them. If only the scheme could be read, it
  // still has to be freed, and curl_free accepts the null host.
  const std::string scheme_text = have ? text::ascii_lowercase(scheme) : "";
  const std::string host_text = have ? text::ascii_lowercase(host) : "";
  curl_free(scheme);
  curl_free(host);
  if (!have || host_text.empty()) return false;
  if (scheme_text == "https") return true;
  return scheme_text == "http" && options.allow_loopback_http && is_loopback_host(host_text);
}

namespace {

// A GET without a body, else a POST of it.
std::expected<void, HttpError> perform(const std::string& url,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::string* body, HttpReceiver& receiver, const HttpOptions& options) {
  const auto failed = [](std::string text) { return std::unexpected(HttpError{std::move(text)}); };
  if (!url_allowed(url, options)) return failed(fmt::format("refusing to fetch {}: not an https address", url));
  EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return failed("cannot create an HTTP client");

  HeaderList list(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : headers) {
    curl_slist* grown = curl_slist_append(list.get(), fmt::format("{}: {}", name, value).c_str());
    if (grown == nullptr) return failed("cannot build the request headers");
    // Appending returns the head of the same list, or null with the old list intact. Ownership is
    // therefore given up only after success; a reset without the release would free nodes that
    // grown still uses.
    list.release();
    list.reset(grown);
  }

  Transfer transfer{receiver, {}, false};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  if (body != nullptr) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl does not copy this data, so the body must stay alive until the request ends. The
    // explicit size lets it contain null bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads run.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "http,https" : "https");
  // The loopback exception covers the first address only; a redirect has to lead to https whatever
  // the options say.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // This is the lowest version accepted; newer ones can still be negotiated.
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  // libcurl takes 0 as switching the slowness check off, so rate and window are both raised to at
  // least 1. With 1000 bytes per second and 30 s, a transfer that stays below that rate for 30 s
  // ends as timed out.
  const auto min_rate = std::max<std::uint64_t>(1, options.min_bytes_per_second);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(min_rate));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, options.slow_window.count())));
  // Limits the request as a whole, even one that keeps a good rate; libcurl takes 0 as no limit.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(options.chunk_bytes));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(handle);
  // No body data can have arrived in this case, because on_body refuses data before the head and
  // the code would then be an error.
  if (code == CURLE_OK && !transfer.head_delivered) {
    // A response without a header block end (HTTP/0.9 or similar): hand over what is known.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = status;
    transfer.head_delivered = true;
    if (!receiver.on_head(transfer.head)) return failed("stopped by the receiver");
  }
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for each failure, so the general text for the code stands
    // in when it is empty.
    std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    // The flag sets timeouts (connecting, too slow, past the deadline) apart from other failures.
    // A stop by the receiver during the transfer also arrives here, as a write error.
    return std::unexpected(HttpError{std::move(text), code == CURLE_OPERATION_TIMEDOUT});
  }
  return {};
}

}  // namespace

std::expected<void, HttpError> http_get(const std::string& url,
                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                        HttpReceiver& receiver, const HttpOptions& options) {
  return perform(url, headers, nullptr, receiver, options);
}

std::expected<void, HttpError> http_post(const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& body, HttpReceiver& receiver, const HttpOptions& options) {
  // perform goes by the pointer and not the length, so an empty body is still sent as a POST.
  return perform(url, headers, &body, receiver, options);
}

}  // namespace ferrowhistle::models
