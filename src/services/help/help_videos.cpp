/*
 * Answers the two help requests by combining the server, the disk cache and the checks on
 * manifests and ids. For the list, a fetched manifest is cleaned, stamped with the time, saved and
 * returned, and any failure on the way falls back to the saved copy. For a video, the id and the
 * server's setting are checked before a request goes out, and the reply is reduced to an address
 * or a short error word. HelpServer separates this logic from the transport, which CurlHelpServer
 * supplies.
 */
#include "services/help/help_videos.h"

#include <chrono>

#include "core/clock.h"
#include "core/log.h"
#include "services/models/download_sources.h"
#include "services/models/http_get.h"
#include "util/json_text.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/trim.h"

namespace ferrowhistle::help {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::help"};
constexpr std::string_view kEditions[] = {"general", "legal", "healthcare", "finance", "insurance"};
constexpr std::string_view kPlatform = "mac";

// Gathers one response in memory. The status is overwritten by each head that arrives, while the
// body grows chunk by chunk, so every request needs a fresh object.
class Collect final : public models::HttpReceiver {
 public:
  bool on_head(const models::HttpResponseHead& head) override {
    status = head.status;
    return true;
  }
  bool on_chunk(std::span<const char> bytes) override {
    body.append(bytes.data(), bytes.size());
    return true;
  }
  long status = 0;
  std::string body;
};

models::HttpOptions help_http_options(bool allow_loopback_http) {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(8);
  options.slow_window = std::chrono::seconds(10);
  // One byte per second over a window of ten seconds means that a slow transfer may go on as long
  // as some data keeps arriving.
  options.min_bytes_per_second = 1;
  options.deadline = std::chrono::milliseconds(0);  // none
  options.max_redirects = 5;
  options.allow_loopback_http = allow_loopback_http;
  return options;
}

// Only a transport failure becomes an error; a 404 or 500 is a normal reply whose status the
// caller must judge. The body is moved out, so the collector is spent afterwards.
std::expected<HttpReply, std::string> answer(const std::expected<void, models::HttpError>& done, Collect& collect) {
  if (!done) return std::unexpected(done.error().text);
  return HttpReply{collect.status, std::move(collect.body)};
}

// The manifest is returned as parsed, not yet cleaned; help_manifest does that before saving or
// returning it. The error texts only reach the log line there.
std::expected<HelpManifest, std::string> fetch_help_manifest(HelpServer& server) {
  if (server.base_address().empty()) return std::unexpected(std::string("no downloads server is configured"));
  auto reply = server.get_manifest();
  if (!reply) return std::unexpected(reply.error());
  if (reply->status < 200 || reply->status > 299) return std::unexpected("status " + std::to_string(reply->status));
  return parse_help_manifest(reply->body);
}

std::expected<HelpVideoUrl, std::string> read_video_url(std::string_view body) {
  auto document = json_text::parse_document(body);
  if (!document || !document->value.is_object()) return std::unexpected(std::string("unavailable"));
  const auto& value = document->value;
  const auto url = value.find("url");
  const auto expires = value.find("expiresAt");
  // Integers of either sign pass this test, but a time with a fraction or one sent as a string
  // does not.
  if (url == value.end() || !url->is_string() || expires == value.end() || !expires->is_number_integer()) {
    return std::unexpected(std::string("unavailable"));
  }
  // The value is read as a signed number below, and an unsigned one such as 9223372036854775808
  // would turn negative there.
  if (expires->is_number_unsigned() && expires->get<std::uint64_t>() > INT64_MAX) {
    return std::unexpected(std::string("unavailable"));
  }
  HelpVideoUrl video{url->get<std::string>(), std::nullopt, expires->get<std::int64_t>()};
  // The poster is optional, so missing and null are fine, but a value of another type rejects the
  // whole reply.
  if (const auto poster = value.find("posterUrl"); poster != value.end() && !poster->is_null()) {
    if (!poster->is_string()) return std::unexpected(std::string("unavailable"));
    video.poster_url = poster->get<std::string>();
  }
  return video;
}

}  // namespace

CurlHelpServer::CurlHelpServer(std::string base_address, bool allow_loopback_http)
    : base_(std::move(base_address)), allow_loopback_http_(allow_loopback_http) {}

std::expected<HttpReply, std::string> CurlHelpServer::get_manifest() {
  Collect collect;
  // The path is appended as it stands, so the base address must not end with a slash.
  const auto done = models::http_get(base_ + "/help/manifest", {{"Accept", "application/json"}}, collect,
                                     help_http_options(allow_loopback_http_));
  return answer(done, collect);
}

std::expected<HttpReply, std::string> CurlHelpServer::post_video(const std::string& body) {
  Collect collect;
  const auto done =
      models::http_post(base_ + "/help/video", {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                        body, collect, help_http_options(allow_loopback_http_));
  return answer(done, collect);
}

CurlHelpServer configured_help_server() { return CurlHelpServer(models::download_sources().download_server); }

nlohmann::ordered_json help_manifest_reply_json(const HelpManifestReply& reply) {
  return {{"manifest", help_manifest_json(reply.manifest)},
          {"offline", reply.offline},
          {"fetchedAt", optional_json(reply.fetched_at)}};
}

HelpManifestReply help_manifest(HelpServer& server, const std::optional<std::filesystem::path>& cache_file,
                                Clock& clock) {
  auto fetched = fetch_help_manifest(server);
  // Cleaning comes before saving, so the file and the reply hold the same list. The result of the
  // write is ignored on purpose: a full disk only costs the offline copy. The manifest is moved
  // into the reply after the write, which still needs it.
  if (fetched) {
    CachedManifest cached{
        time_text::rfc3339_utc(std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now())),
        clean_help_manifest(std::move(*fetched))};
    if (cache_file) (void)write_cached_manifest(*cache_file, cached);
    return {std::move(cached.manifest), false, std::move(cached.fetched_at)};
  }
  kLog.info("help manifest not fetched ({}), using the saved copy", fetched.error());
  if (cache_file) {
    if (auto cached = read_cached_manifest(*cache_file)) {
      // The time returned is that of the saved copy's original fetch, not the present time, so the
      // caller can tell how old the list is.
      return {std::move(cached->manifest), true, std::move(cached->fetched_at)};
    }
  }
  // Without a time, this empty list can be told apart from a saved list that happens to be empty.
  return {HelpManifest{}, true, std::nullopt};
}

nlohmann::ordered_json help_video_url_json(const HelpVideoUrl& video) {
  return {{"url", video.url}, {"posterUrl", optional_json(video.poster_url)}, {"expiresAt", video.expires_at}};
}

std::string normalize_help_edition(std::string_view edition) {
  // Trimming and lower-casing come before the comparison, so " Legal " gives "legal". The
  // comparison is exact, so "legally" gives "general".
  const std::string wanted = text::ascii_lowercase(text::trim_white_space(edition));
  for (const std::string_view known : kEditions) {
    if (wanted == known) return wanted;
  }
  return "general";
}

std::expected<HelpVideoUrl, std::string> help_video_url(HelpServer& server, std::string_view id,
                                                        std::string_view edition) {
  // A malformed id gets the same answer as one the server doesn't know, without a request being
  // made.
  if (!is_valid_video_id(id)) return std::unexpected(std::string("not_found"));
  const std::string base = server.base_address();
  // Nothing to ask: not a network failure the user could mend by going online.
  if (base.empty()) return std::unexpected(std::string("unavailable"));
  const nlohmann::ordered_json request = {
      {"id", std::string(id)}, {"edition", normalize_help_edition(edition)}, {"platform", std::string(kPlatform)}};
  const auto reply = server.post_video(json_text::dump(request));
  if (!reply) return std::unexpected(std::string("offline"));
  // These two codes must be tested before the range check, which would report them as
  // "unavailable".
  if (reply->status == 404) return std::unexpected(std::string("not_found"));
  if (reply->status == 429) return std::unexpected(std::string("rate_limited"));
  if (reply->status < 200 || reply->status > 299) return std::unexpected(std::string("unavailable"));
  auto video = read_video_url(reply->body);
  if (!video) return video;
  const std::string stream_prefix = base + "/help/stream/";
  if (!video->url.starts_with(stream_prefix)) return std::unexpected(std::string("unavailable"));
  if (video->poster_url && !video->poster_url->starts_with(stream_prefix)) video->poster_url.reset();
  return video;
}

}  // namespace ferrowhistle::help
