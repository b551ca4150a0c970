#pragma once
// The two help commands' logic: the video list (fetched, else the saved copy, else empty) and a
// short-lived playable address for one video. The downloads server's base address comes from the
// download configuration; without one nothing is fetched and the answers say so.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/help/help_manifest.h"

namespace ferrowhistle {
class Clock;
}

namespace ferrowhistle::help {

struct HttpReply {
  long status = 0;
  std::string body;
};

// The downloads server's two help requests. An error is a transport failure's text.
class HelpServer {
 public:
  virtual ~HelpServer() = default;
  // "https://host[/prefix]", or empty when no server is configured.
  virtual std::string base_address() const = 0;
  virtual std::expected<HttpReply, std::string> get_manifest() = 0;
  virtual std::expected<HttpReply, std::string> post_video(const std::string& body) = 0;
};

// Over HTTPS with libcurl: connection time-out 8 s, 10 s without data, no overall limit, at most
// 5 redirects (https only).
class CurlHelpServer final : public HelpServer {
 public:
  explicit CurlHelpServer(std::string base_address, bool allow_loopback_http = false);
  std::string base_address() const override { return base_; }
  std::expected<HttpReply, std::string> get_manifest() override;
  std::expected<HttpReply, std::string> post_video(const std::string& body) override;

 private:
  std::string base_;
  bool allow_loopback_http_;
};

// The server of the download configuration in force.
CurlHelpServer configured_help_server();

struct HelpManifestReply {
  HelpManifest manifest;
  bool offline = true;
  std::optional<std::string> fetched_at;
};
nlohmann::ordered_json help_manifest_reply_json(const HelpManifestReply& reply);

// Never fails: a failed fetch answers the saved copy, or an empty list, with offline true.
HelpManifestReply help_manifest(HelpServer& server, const std::optional<std::filesystem::path>& cache_file,
                                Clock& clock);

struct HelpVideoUrl {
  std::string url;
  std::optional<std::string> poster_url;
  std::int64_t expires_at = 0;
};
nlohmann::ordered_json help_video_url_json(const HelpVideoUrl& video);

// "general", "legal", "healthcare", "finance" or "insurance"; anything else reads as "general".
std::string normalize_help_edition(std::string_view edition);

// The address, or exactly one of "not_found", "rate_limited", "offline", "unavailable".
std::expected<HelpVideoUrl, std::string> help_video_url(HelpServer& server, std::string_view id,
                                                        std::string_view edition);

}  // namespace ferrowhistle::help
